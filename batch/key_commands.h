#pragma once
// The key commands of the engineer who releases jobs: `key new NAME` makes a signing key pair,
// NAME.key (the secret key, mode 0600) and NAME.pub (the public key a bench's trust folder
// takes); `key show FILE` prints a key's fingerprint. No secret key byte is ever printed.

#include <CLI/CLI.hpp>
#include <string>

#include "batch/command_line.h"
#include "batch/signing_keys.h"

namespace trimlex::batch {

// Adds `key` with its sub-commands `new` and `show`.
void AddKeyCommand(CLI::App& app, BatchCommands& commands);

// How `key new` keeps the secret key.
enum class KeepSecret {
  AskOnTerminal,  // a passphrase asked on a terminal (none typed: plain); plain off a terminal
  Passphrase,     // under a passphrase, which needs a terminal
  Plain,
};

// `key new NAME`: writes NAME.key and NAME.pub; the exit status.
int NewKey(const std::string& name, KeepSecret keep);

// The public key file `file` (or the public line of a secret key file): nothing, with the
// problem on standard error, when it cannot be read as one.
std::optional<PublicKey> ReadPublicKeyFile(const std::string& file);

// The secret key file `file`, its passphrase asked on the terminal when it is sealed: nothing,
// with the problem on standard error. A key file that others may read is refused.
std::unique_ptr<SecretKey> ReadSecretKeyFile(const std::string& file);

}  // namespace trimlex::batch
