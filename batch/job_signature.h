#pragma once
// Released jobs. The engineer signs a job file with `job sign`: LOT.toml.sig beside it holds
// the signer's public key and fingerprint, the time, the SHA-256 of the job file's bytes and an
// Ed25519 signature over the signature file's lines before it and the job file's exact bytes
// (so over the image's and the table's SHA-256 the job holds too). A bench trusts the public
// keys of one folder fixed when the program is built, and only while the folder, its parents
// and its keys belong to root and are writable by root alone; a bench that trusts a key runs
// only jobs that key signed, and no chip command outside a job.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/signing_keys.h"

namespace trimlex::batch {

// The trust folder this program was built with.
std::string TrustFolder();

// The keys a bench trusts, and from where.
struct Trust {
  std::vector<PublicKey> Keys;
  // Why the folder cannot be trusted (it exists, but breaks the rule): the bench refuses every
  // command that depends on it. Empty when it is sound or not there.
  std::string Problem;
  bool Trusting() const { return !Keys.empty(); }
};

// The public keys (*.pub) of `folder`. A folder that is not there trusts nobody; one that is
// there must be a folder that, like each of its parents up to /, belongs to root and is not
// writable by group or others, and so must each of its keys, read without following a link.
Trust LoadTrust(const std::string& folder);
// The bench's trust: LoadTrust of TrustFolder().
Trust BenchTrust();

// The signature file of the job file `jobFile`: its name with ".sig" added.
std::string SignatureFile(const std::string& jobFile);

// The signature file's text for the job file's bytes `job`, signed by `key` at `time` (UTC).
std::string SignatureText(std::string_view job, const SecretKey& key, const std::string& time);

// What a signature file says of a job's bytes.
enum class Signed {
  No,         // there is no signature file
  Malformed,  // the signature file cannot be read as one
  Changed,    // the job's bytes are not those that were signed
  Bad,        // the signature does not match what it signs
  Valid,
};

struct SignatureCheck {
  Signed State = Signed::No;
  std::string Signer;  // the fingerprint the signature file names
  std::string Name;    // the signer's key name, as the signature file gives it
  std::string Time;
  bool Trusted = false;  // the signer's key is one of the keys checked against
  std::string Problem;   // what is wrong with a malformed signature file
};

// Checks the signature text `sig` (none when the file is missing) against the job's bytes `job`
// and whether `trust` holds its key.
SignatureCheck CheckSignature(std::string_view job, const std::optional<std::string>& sig,
                              const Trust& trust);
// The same for the signature file of `jobFile`, whose bytes are `job`.
SignatureCheck CheckSignatureOf(const std::string& jobFile, std::string_view job,
                                const Trust& trust);

// The signer as a line shows it: "ed25519:... (NAME)".
std::string SignerText(const SignatureCheck& check);
// What `job check` says of a signature that may run beside a sound job: "not signed", or
// "signed by ... at TIME, valid" and whether the key is trusted.
std::string SignatureState(const SignatureCheck& check);
// What is wrong with a signature file that is there but does not hold, as one line.
std::string SignatureFault(const std::string& jobFile, const SignatureCheck& check);
// Why the job may not run on a bench that trusts `trust`: one line, empty when it may. A bench
// that trusts a key runs only a valid signature of a trusted key; any bench refuses a job whose
// signature file is there but does not hold for its bytes.
std::string ReleaseRefusal(const std::string& jobFile, const SignatureCheck& check,
                           const Trust& trust);

// Why a chip command outside a job may not run on this bench: the bench's trust folder is
// broken (exit 2, usage) or trusts a key (exit 2: an operator's bench runs released jobs only).
// Empty when it may.
std::string OutsideJobRefusal();

// Between two chips of a lot: why the lot of `jobFile`, whose bytes had `jobSha256` and were
// signed by `signer` (empty: unsigned), may not go on. The job file is read again and must
// still be those bytes; on a bench that trusts a key, or for a signed lot, its signature must
// still hold. Empty while the lot may go on.
std::string ReleaseChangedSince(const std::string& jobFile, const std::string& jobSha256,
                                const std::string& signer);

}  // namespace trimlex::batch
