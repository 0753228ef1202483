/*
 * Builds, parses and checks detached Ed25519 signatures of job files and turns the outcome into a
 * refusal text, where an empty string means the work may go on. Trust comes from LoadTrust, which
 * checks the folder chain first and then reads the keys; CheckSignature compares a signature file
 * with the job's bytes and that trust, and ReleaseRefusal decides from the resulting state. No
 * trust is kept between calls: OutsideJobRefusal and ReleaseChangedSince load it afresh, so a
 * change to the folder counts from the next call on. A Trust with a Problem holds no keys and
 * looks like one that trusts nobody, so Problem has to be tested before Trusting().
 */
#include "batch/job_signature.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "batch/job_file.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "log/record_fields.h"

#ifndef TRIMLEX9_TRUST_DIR
// A build can define the macro itself to use another folder; it must be a string literal, since
// TrustFolder returns it as a string.
#define TRIMLEX9_TRUST_DIR "/etc/trimlex9/trust.d"
#endif

namespace trimlex::batch {

namespace {

constexpr std::string_view kSignatureHeader = "trimlex9 job signature 1";
// The words of the signature file's lines after its header, in their order; the last is the
// signature, over the lines before it and the job's bytes.
constexpr std::string_view kSignatureWords[] = {"signer", "name",   "key",
                                                "time",   "sha256", "signature"};
constexpr size_t kMaxSignatureFileBytes = 4096;
constexpr size_t kMaxKeyFileBytes = 4096;

// Why the file or folder `st` describes breaks the trust rule: empty when root owns it and
// only root may write it.
std::string LooseOwnership(const struct stat& st) {
  // Mode 0644 passes, while 0664 is refused for its group write bit.
  if (st.st_uid != 0) return "it does not belong to root";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "it is writable by group or others";
  return "";
}

// Why the folder `path` breaks the rule: not a folder, not root's, writable by others.
std::string FolderRefusal(const std::string& path) {
  struct stat st {};
  // lstat does not follow a link, so a link is seen as such and refused by the next test, even
  // when it leads to a sound folder.
  if (lstat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  return LooseOwnership(st);
}

// The problem line of the trust folder's `path` (the folder itself, a parent or a key).
std::string TrustProblem(const std::string& path, const std::string& why) {
  return "trust folder: " + EscapeControls(path) + ": " + why +
         " (the trust folder, its parents and its keys must belong to root and be writable by "
         "root only)";
}

// The key file `name` in the open folder `dir`, read as the rule says. Empty, with the key in
// `key`, when it holds.
std::string ReadTrustedKey(int dir, const std::string& name, PublicKey& key) {
  // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from hanging on a FIFO
  // that has no writer. The checks that follow use the descriptor, so the file they judge is the
  // one that is read, whatever happens to its name meanwhile.
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
  struct stat st {};
  std::string why;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else {
    why = LooseOwnership(st);
  }
  std::string text(kMaxKeyFileBytes, '\0');
  // Nothing is read from a file that has failed a check.
  const ssize_t got = why.empty() ? read(fd, text.data(), text.size()) : 0;
  close(fd);
  if (!why.empty()) return why;
  if (got < 0) return std::strerror(errno);
  text.resize(static_cast<size_t>(got));
  std::optional<PublicKey> read = PublicKeyFromText(text, why);
  if (!read) return why;
  key = *read;
  return "";
}

std::string Base64Of(const SignatureBytes& signature) {
  // The macro counts the closing NUL too: the 64 bytes of a signature give 88 characters and a
  // length of 89, which the resize below cuts back to 88.
  std::string text(sodium_base64_ENCODED_LEN(kSignatureBytes, sodium_base64_VARIANT_ORIGINAL),
                   '\0');
  sodium_bin2base64(text.data(), text.size(), signature.data(), signature.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::optional<SignatureBytes> SignatureFrom(std::string_view text) {
  SignatureBytes signature{};
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and still reports
  // success. The text is therefore taken only when the end is its very end and a full signature
  // came out; a shorter one would leave zero bytes behind it.
  if (sodium_base642bin(signature.data(), signature.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != kSignatureBytes)
    return std::nullopt;
  return signature;
}

// The signature file's text split: the value of each word's line, and the text the signature
// is over (the lines before the signature's). Empty, with the check's problem, when it is not
// a signature file.
struct SignatureLines {
  std::vector<std::string> Values;
  // Ends with the newline of the sha256 line, byte for byte what SignatureText signed ahead of the
  // job.
  std::string Signed;
};

std::optional<SignatureLines> SplitSignature(std::string_view text, std::string& problem) {
  SignatureLines lines;
  size_t at = 0;
  // A line counts only with its newline, so a file cut off before the last newline is refused.
  const auto nextLine = [&](std::string_view& line) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string_view line;
  if (!nextLine(line) || line != kSignatureHeader) {
    problem = "line 1: not a job signature of this program (\"" + std::string(kSignatureHeader) +
              "\" expected)";
    return std::nullopt;
  }
  int number = 1;
  for (const std::string_view word : kSignatureWords) {
    // Here `at` is still the start of the signature's line, so the prefix must be taken before
    // nextLine moves on.
    if (word == "signature") lines.Signed = text.substr(0, at);
    ++number;
    // The size test guards the index after it. A word with its space and nothing more passes and
    // gives an empty value, which is how a key without a name reads.
    if (!nextLine(line) || !line.starts_with(word) || line.size() <= word.size() ||
        line[word.size()] != ' ') {
      problem = "line " + std::to_string(number) + ": \"" + std::string(word) + " ...\" expected";
      return std::nullopt;
    }
    lines.Values.emplace_back(line.substr(word.size() + 1));
  }
  // The signature does not cover what comes after its own line, so nothing may stand there.
  if (at != text.size()) {
    problem = "line " + std::to_string(number + 1) + ": nothing is to follow the signature";
    return std::nullopt;
  }
  return lines;
}

// Compares the key bytes alone; the name a signature file gives has no part in trust.
bool Holds(const Trust& trust, const PublicKeyBytes& key) {
  return std::any_of(trust.Keys.begin(), trust.Keys.end(),
                     [&key](const PublicKey& k) { return k.Bytes == key; });
}

}  // namespace

std::string TrustFolder() {
  return TRIMLEX9_TRUST_DIR;
}

Trust LoadTrust(const std::string& folder) {
  Trust trust;
  const std::string path = std::filesystem::absolute(folder).lexically_normal().string();
  struct stat st {};
  // Absence alone means a bench without trust; another error, such as a denied search of a parent,
  // goes on to the loop and becomes a Problem.
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return trust;
  // Climbs from the folder to the root, for example /etc/trimlex9/trust.d, /etc/trimlex9, /etc and
  // /, since whoever can write a parent can replace what lies below it.
  for (std::filesystem::path p = path;; p = p.parent_path()) {
    if (const std::string why = FolderRefusal(p.string()); !why.empty()) {
      trust.Problem = TrustProblem(p.string(), why);
      return trust;
    }
    if (p == p.root_path() || p.parent_path() == p) break;
  }
  // The folder opened is the one looked at: one put in its place since is looked at again.
  const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::string why = dir < 0 || fstat(dir, &st) != 0 ? std::strerror(errno) : LooseOwnership(st);
  // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
  // `dir` stays open for reading the keys.
  DIR* entries = why.empty() ? fdopendir(dup(dir)) : nullptr;
  if (entries == nullptr) {
    trust.Problem = TrustProblem(path, why.empty() ? std::strerror(errno) : why);
    if (dir >= 0) close(dir);
    return trust;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(entries)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.ends_with(".pub")) names.push_back(name);
  }
  closedir(entries);
  // readdir promises no order; sorting makes the key reported first the same on each run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    PublicKey key;
    if (why = ReadTrustedKey(dir, name, key); !why.empty()) {
      trust.Problem = TrustProblem(path + "/" + name, why);
      // One bad key voids the whole folder, so no bench works with part of its keys.
      trust.Keys.clear();
      break;
    }
    trust.Keys.push_back(std::move(key));
  }
  close(dir);
  return trust;
}

Trust BenchTrust() {
  return LoadTrust(TrustFolder());
}

std::string SignatureFile(const std::string& jobFile) {
  return jobFile + ".sig";
}

// The key's name and the time go in as they are and must hold no newline, or SplitSignature would
// find the lines out of place.
std::string SignatureText(std::string_view job, const SecretKey& key, const std::string& time) {
  const PublicKey& pub = key.Public();
  const std::string lines = std::string(kSignatureHeader) + "\nsigner " + Fingerprint(pub.Bytes) +
                            "\nname " + pub.Name + "\nkey " + KeyText(pub.Bytes) + "\ntime " +
                            time + "\nsha256 " + prodlog::Sha256Hex(job) + "\n";
  std::string message = lines;
  message += job;
  return lines + "signature " + Base64Of(key.Sign(message)) + "\n";
}

SignatureCheck CheckSignature(std::string_view job, const std::optional<std::string>& sig,
                              const Trust& trust) {
  SignatureCheck check;
  if (!sig) return check;
  // Stays the answer for each early return below until the fields have been parsed.
  check.State = Signed::Malformed;
  std::optional<SignatureLines> lines = SplitSignature(*sig, check.Problem);
  if (!lines) return check;
  const std::vector<std::string>& v = lines->Values;
  check.Signer = v[0];
  check.Name = v[1];
  check.Time = v[3];
  const std::optional<PublicKeyBytes> key = KeyFromText(v[2]);
  const std::optional<SignatureBytes> signature = SignatureFrom(v[5]);
  if (!key) {
    check.Problem = "line 4: not an Ed25519 public key";
  } else if (Fingerprint(*key) != check.Signer) {
    check.Problem = "line 2: the fingerprint is not that of the key on line 4";
  } else if (!signature) {
    check.Problem = "line 7: not an Ed25519 signature";
  } else {
    check.Problem.clear();
  }
  if (!check.Problem.empty()) return check;
  // Set before the signature is verified, so Trusted means something only together with State
  // Valid.
  check.Trusted = Holds(trust, *key);
  // Compared before the signature so that an edited job is reported as Changed rather than as Bad;
  // equal hashes alone prove nothing, and the signature is still verified.
  if (v[4] != prodlog::Sha256Hex(job)) {
    check.State = Signed::Changed;
    return check;
  }
  // The same order as in SignatureText: the lines first, then the job's bytes.
  std::string message = lines->Signed;
  message += job;
  check.State = crypto_sign_verify_detached(signature->data(),
                                            reinterpret_cast<const uint8_t*>(message.data()),
                                            message.size(), key->data()) == 0
                    ? Signed::Valid
                    : Signed::Bad;
  return check;
}

SignatureCheck CheckSignatureOf(const std::string& jobFile, std::string_view job,
                                const Trust& trust) {
  const std::string file = files::Resolve(SignatureFile(jobFile));
  std::error_code error;
  const auto status = std::filesystem::symlink_status(file, error);
  // A missing file is an unsigned job, whereas one that is there but unreadable or not regular is
  // Malformed, which ReleaseRefusal refuses on any bench.
  if (status.type() == std::filesystem::file_type::not_found) return CheckSignature(job, {}, trust);
  const std::optional<std::string> text = files::ReadRegularFile(file, kMaxSignatureFileBytes);
  if (!text || status.type() != std::filesystem::file_type::regular)
    return {Signed::Malformed, "", "", "", false, "not a regular file that can be read"};
  return CheckSignature(job, text, trust);
}

std::string SignerText(const SignatureCheck& check) {
  return EscapeControls(check.Signer) +
         (check.Name.empty() ? "" : " (" + EscapeControls(check.Name) + ")");
}

// Each state but No is worded as valid, so the caller must have ruled out Malformed, Changed and
// Bad.
std::string SignatureState(const SignatureCheck& check) {
  if (check.State == Signed::No) return "not signed";
  return "signed by " + SignerText(check) + " at " + EscapeControls(check.Time) +
         (check.Trusted ? ", valid, trusted" : ", valid, by a key not trusted here");
}

// Meant for Malformed, Changed and Bad; any other state would get the text for Bad.
std::string SignatureFault(const std::string& jobFile, const SignatureCheck& check) {
  if (check.State == Signed::Malformed)
    return EscapeControls(SignatureFile(jobFile)) + ": " + check.Problem;
  if (check.State == Signed::Changed)
    return EscapeControls(jobFile) + ": changed since " + SignerText(check) + " signed it";
  return EscapeControls(SignatureFile(jobFile)) +
         ": the signature does not match: the job or its signature was altered";
}

// Without trusted keys, an unsigned job and a valid signature by any key both pass. With them, a
// valid signature by one of those keys is required. The caller tests trust.Problem first, as this
// function does not look at it.
std::string ReleaseRefusal(const std::string& jobFile, const SignatureCheck& check,
                           const Trust& trust) {
  if (check.State == Signed::Valid && (check.Trusted || !trust.Trusting())) return "";
  if (check.State == Signed::No && !trust.Trusting()) return "";
  if (check.State == Signed::No)
    return EscapeControls(jobFile) + ": not signed: this bench runs released jobs only";
  if (check.State == Signed::Valid)
    return EscapeControls(jobFile) + ": signed by " + SignerText(check) +
           ", a key not trusted here";
  return SignatureFault(jobFile, check);
}

std::string OutsideJobRefusal() {
  const Trust trust = BenchTrust();
  if (!trust.Problem.empty()) return trust.Problem;
  if (trust.Trusting())
    return "this bench runs released jobs only (its trust folder holds a key): run the chip "
           "work with --job LOT.toml";
  return "";
}

std::string ReleaseChangedSince(const std::string& jobFile, const std::string& jobSha256,
                                const std::string& signer) {
  const Trust trust = BenchTrust();
  if (!trust.Problem.empty()) return trust.Problem;
  // An unsigned lot on a bench without trusted keys ends here, before the job file is read.
  if (signer.empty() && !trust.Trusting()) return "";
  const std::optional<std::string> job = files::ReadRegularFile(jobFile, kMaxJobFileBytes);
  if (!job || prodlog::Sha256Hex(*job) != jobSha256)
    return EscapeControls(jobFile) + " changed: its SHA-256 is not the lot's";
  const SignatureCheck check = CheckSignatureOf(jobFile, *job, trust);
  if (const std::string refused = ReleaseRefusal(jobFile, check, trust); !refused.empty())
    return refused;
  // ReleaseRefusal can pass a job whose signer is no longer the lot's: the signature file was
  // removed on a bench without keys, or another trusted key signed the same bytes. Both stop the
  // lot here.
  if (check.State != Signed::Valid || check.Signer != signer)
    return EscapeControls(SignatureFile(jobFile)) + " changed: the lot was signed by " +
           EscapeControls(signer.empty() ? "nobody" : signer);
  return "";
}

}  // namespace trimlex::batch
