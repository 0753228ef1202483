/*
 * Makes signing key pairs on disk and reads them back, for the `key` commands and for callers that
 * need a parsed public or secret key. NewKey makes its checks before it asks for a passphrase,
 * then writes the secret half first and takes it away again if the public half fails. Reads go
 * through ReadKeyFile, whose fstat result also lets ReadSecretKeyFile judge the mode. Helpers
 * print their own refusal through Refuse and hand back nothing, so a caller only passes the
 * failure on. Buffers that may hold secret text are zeroed once parsed or written.
 */
#include "batch/key_commands.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "batch/exit_codes.h"
#include "host/escape.h"

namespace trimlex::batch {

namespace {

// One read takes at most this much, so anything beyond the first 4096 bytes of a file never
// reaches the parser.
constexpr size_t kMaxKeyFileBytes = 4096;

// Returns the status so that a command can end with `return Refuse(...)`; helpers that return an
// optional or a pointer ignore it. The line is printed as given, so file names are escaped by the
// callers.
int Refuse(Exit code, const std::string& line) {
  std::fprintf(stderr, "trimlex9: %s\n", line.c_str());
  return Code(code);
}

// Why a key may not be written into the folder of `file`: others could replace or remove it.
std::string LooseFolder(const std::string& file) {
  // A bare name such as "line1.key" has an empty parent, which stands for the current folder.
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  const std::string folder = parent.empty() ? "." : parent.string();
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return EscapeControls(folder) + ": " + std::strerror(errno);
  // Either write bit is enough to refuse: 0755 passes, 0775 and 0777 do not.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return EscapeControls(folder) +
           ": the folder is writable by group or others: a key there could be replaced";
  return "";
}

// Writes `text` into the new file `path` with `mode`: never over a file or a link that is
// there. Empty, or the system's words.
std::string WriteNew(const std::string& path, const std::string& text, mode_t mode) {
  // O_EXCL makes the test and the creation one step, so a file that appears after NewKey's own
  // look is still not overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  // write may take only part of the text: of 300 bytes with 200 taken, the next round sends 100
  // from offset 200. An interrupted call is repeated.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The umask can strip bits from the mode given to open, so fchmod sets it exactly. fsync comes
  // last, so success means that the system was asked to put the whole text on disk.
  const bool written = done == text.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // Taken before close and unlink, which may change errno.
  const std::string why = written ? "" : std::strerror(errno);
  close(fd);
  // A failed open has already returned, so this removes the partial file made here and not one
  // that was there before.
  if (!written) unlink(path.c_str());
  return why;
}

// A key's name: the last part of NAME, in letters, digits, '.', '_' and '-'.
bool SoundName(const std::string& name) {
  // "." and ".." consist of allowed characters and need their own test. A NAME that ends in a
  // slash has an empty last part and fails here too.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
             std::string::npos;
}

// The passphrase `key new` keeps the key under: empty for a plain key; nothing, said on
// standard error, when it cannot be asked.
std::optional<std::string> NewPassphrase(KeepSecret keep) {
  // An empty string is an answer (a plain key), while nullopt stops the command. Without a
  // terminal, AskOnTerminal becomes a plain key, but Passphrase goes on to the question and fails
  // if it cannot be asked.
  if (keep == KeepSecret::Plain || (keep == KeepSecret::AskOnTerminal && !OnTerminal()))
    return std::string();
  std::string problem;
  std::optional<std::string> passphrase =
      AskPassphrase(keep == KeepSecret::Passphrase ? "Passphrase for the new key: "
                                                   : "Passphrase for the new key (none: Enter): ",
                    true, problem);
  if (!passphrase) Refuse(Exit::Usage, "the key is not made: " + problem);
  // Just pressing Enter is a valid choice under AskOnTerminal; with --passphrase it would silently
  // give a plain key.
  if (passphrase && passphrase->empty() && keep == KeepSecret::Passphrase) {
    Refuse(Exit::Usage, "--passphrase: an empty passphrase keeps no key");
    return std::nullopt;
  }
  return passphrase;
}

// The text of the key file `file`, as a regular file read without following a link.
std::optional<std::string> ReadKeyFile(const std::string& file, struct stat& st) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; the regular file test below
  // then refuses it.
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Refuse(Exit::File, EscapeControls(file) + ": " +
                           (errno == ELOOP ? "a symbolic link" : std::strerror(errno)));
    return std::nullopt;
  }
  // Allocated at full size up front: shrinking it later does not reallocate, so no stray copy of a
  // secret is left in freed memory.
  std::string text(kMaxKeyFileBytes, '\0');
  // fstat asks about the open descriptor, so type and mode belong to the very file that is read,
  // even if the path is changed meanwhile.
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t got = regular ? read(fd, text.data(), text.size()) : -1;
  close(fd);
  // Covers a failed fstat, a file of another type and a failed read alike. An empty file gives 0,
  // passes as empty text and is left to the parser.
  if (got < 0) {
    sodium_memzero(text.data(), text.size());
    Refuse(Exit::File, EscapeControls(file) + ": not a regular file that can be read");
    return std::nullopt;
  }
  text.resize(static_cast<size_t>(got));
  return text;
}

// Takes either half of a pair, since it needs only the public key in the text. It does not look at
// the file's mode; that test belongs to ReadSecretKeyFile.
int ShowKey(const std::string& file) {
  struct stat st {};
  std::optional<std::string> text = ReadKeyFile(file, st);
  if (!text) return Code(Exit::File);
  std::string problem;
  const std::optional<PublicKey> key = PublicKeyFromText(*text, problem);
  const std::string_view kind = KeyFileKind(*text);
  sodium_memzero(text->data(), text->size());
  if (!key) return Refuse(Exit::File, EscapeControls(file) + ": " + problem);
  std::printf("%s: %s (%s), %.*s\n", EscapeControls(file).c_str(), Fingerprint(key->Bytes).c_str(),
              EscapeControls(key->Name).c_str(), static_cast<int>(kind.size()), kind.data());
  return Code(Exit::Pass);
}

}  // namespace

int NewKey(const std::string& name, KeepSecret keep) {
  const std::string keyName = std::filesystem::path(name).filename().string();
  if (!SoundName(keyName))
    return Refuse(Exit::Usage,
                  EscapeControls(name) + ": a key's name is letters, digits, '.', '_' and '-'");
  // With NAME "keys/line1" the files are keys/line1.key and keys/line1.pub, while the key itself
  // is named line1.
  const std::string secretFile = name + ".key", publicFile = name + ".pub";
  // symlink_status does not follow links, so a dangling link counts as present. A status that
  // cannot be read is not not_found either and also stops the command.
  for (const std::string& file : {secretFile, publicFile}) {
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() !=
        std::filesystem::file_type::not_found)
      return Refuse(Exit::File, EscapeControls(file) + " exists: a key is never overwritten");
  }
  // Both files share one folder, so testing the secret file's path covers the pair.
  if (const std::string loose = LooseFolder(secretFile); !loose.empty())
    return Refuse(Exit::File, loose);
  std::optional<std::string> passphrase = NewPassphrase(keep);
  if (!passphrase) return Code(Exit::Usage);
  const std::unique_ptr<SecretKey> key = SecretKey::Make(keyName);
  if (!key) return Refuse(Exit::File, "the key could not be made");
  std::string text = key->FileText(*passphrase);
  const bool sealed = !passphrase->empty();
  sodium_memzero(passphrase->data(), passphrase->size());
  std::string why =
      text.empty() ? "the passphrase's hash could not be made" : WriteNew(secretFile, text, 0600);
  sodium_memzero(text.data(), text.size());
  if (!why.empty()) return Refuse(Exit::File, EscapeControls(secretFile) + ": " + why);
  // If the public half cannot be written, the secret file is removed, so no half pair stays behind
  // to block a second try under the same name.
  if (why = WriteNew(publicFile, PublicKeyFileText(key->Public()), 0644); !why.empty()) {
    unlink(secretFile.c_str());
    return Refuse(Exit::File, EscapeControls(publicFile) + ": " + why);
  }
  std::printf("%s: secret key, mode 0600, %s\n%s: %s (%s)\n", EscapeControls(secretFile).c_str(),
              sealed ? "under a passphrase" : "plain (no passphrase)",
              EscapeControls(publicFile).c_str(), Fingerprint(key->Public().Bytes).c_str(),
              EscapeControls(keyName).c_str());
  return Code(Exit::Pass);
}

std::optional<PublicKey> ReadPublicKeyFile(const std::string& file) {
  struct stat st {};
  std::optional<std::string> text = ReadKeyFile(file, st);
  if (!text) return std::nullopt;
  std::string problem;
  const std::optional<PublicKey> key = PublicKeyFromText(*text, problem);
  // The file may be a NAME.key, so its text is wiped even though only the public key is wanted.
  sodium_memzero(text->data(), text->size());
  if (!key) Refuse(Exit::File, EscapeControls(file) + ": " + problem);
  return key;
}

std::unique_ptr<SecretKey> ReadSecretKeyFile(const std::string& file) {
  struct stat st {};
  std::optional<std::string> text = ReadKeyFile(file, st);
  if (!text) return nullptr;
  // Any permission for group or others refuses the key, not just reading: 0640 and 0610 fail, 0600
  // and 0400 pass.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    sodium_memzero(text->data(), text->size());
    Refuse(Exit::File, EscapeControls(file) +
                           ": others may read this secret key: it is used at mode 0600 only");
    return nullptr;
  }
  std::string problem;
  // The passphrase question is handed over as a callback. Its own reason for failing is dropped;
  // the user sees the problem that FromFileText reports.
  std::unique_ptr<SecretKey> key = SecretKey::FromFileText(
      *text,
      [&file]() -> std::optional<std::string> {
        std::string unasked;
        return AskPassphrase("Passphrase of " + EscapeControls(file) + ": ", false, unasked);
      },
      problem);
  sodium_memzero(text->data(), text->size());
  if (!key) Refuse(Exit::File, EscapeControls(file) + ": " + problem);
  return key;
}

void AddKeyCommand(CLI::App& app, BatchCommands& commands) {
  CLI::App* key = app.add_subcommand("key", "signing keys of the engineer who releases jobs");
  key->require_subcommand(1, 1);

  struct NewKeyOptions {
    std::string Name;
    bool Passphrase = false, Plain = false;
  };
  // The parser writes into these fields after this function has returned, so they live on the
  // heap, and the command's lambda shares their ownership.
  auto n = std::make_shared<NewKeyOptions>();
  CLI::App* made = key->add_subcommand("new", "make a key pair: NAME.key (secret) and NAME.pub");
  made->add_option("NAME", n->Name, "the key's name and where its two files go")->required();
  CLI::Option* sealed =
      made->add_flag("--passphrase", n->Passphrase,
                     "keep the secret key under a passphrase asked on the terminal");
  // The parser rejects both flags together, so the order of the choice below never decides between
  // them; with neither flag, the terminal is asked.
  made->add_flag("--no-passphrase", n->Plain, "keep the secret key plain, asking nothing")
      ->excludes(sealed);
  commands.push_back({made, [n] {
                        return NewKey(n->Name, n->Passphrase ? KeepSecret::Passphrase
                                               : n->Plain    ? KeepSecret::Plain
                                                             : KeepSecret::AskOnTerminal);
                      }});

  auto file = std::make_shared<std::string>();
  CLI::App* show = key->add_subcommand("show", "print the fingerprint of a key file");
  show->add_option("FILE", *file, "NAME.pub (or NAME.key: only its public half is read)")
      ->required();
  commands.push_back({show, [file] { return ShowKey(*file); }});
}

}  // namespace trimlex::batch
