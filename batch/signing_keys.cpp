/*
 * Makes, stores and reads back Ed25519 signing keys, using libsodium for all cryptography. Make
 * draws a random seed and FromSeed expands it into both halves of the pair; FileText writes that
 * seed out, plain or sealed, and SecretKey::FromFileText reverses this and checks the result
 * against the stored public key. The readers of key files share LinesOf and then judge header and
 * values themselves. sodium_init must have succeeded before keys are made or parsed, so those
 * entry points call SodiumReady first. Passphrases are read from /dev/tty with echo off, and
 * buffers that held a secret are overwritten after use.
 */
#include "batch/signing_keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace trimlex::batch {

namespace {

// Readers compare these headers for equality with the whole first line, so changing a character
// makes existing key files unreadable.
constexpr std::string_view kSecretHeader = "trimlex9 secret key 1";
constexpr std::string_view kPublicHeader = "trimlex9 public key 1";
constexpr std::string_view kKeyPrefix = "ed25519:";
constexpr size_t kSeedBytes = crypto_sign_SEEDBYTES;
// The passphrase's hash: libsodium's limits for a key opened by a user who waits for it.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
// Both limits apply to sealing only. They are written into the key file, and opening uses the
// file's numbers, so raising them here leaves older sealed keys readable.
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool SodiumReady() {
  // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, so repeated
  // calls are fine.
  return sodium_init() >= 0;
}

std::string Base64(const uint8_t* bytes, size_t size) {
  // The encoded length counts the terminating NUL, which the resize below drops: 32 bytes need 45
  // places and leave 44 characters.
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Exactly `size` bytes from base64 `text` into `out`; false for anything else.
bool FromBase64(std::string_view text, uint8_t* out, size_t size) {
  size_t length = 0;
  const char* end = nullptr;
  // The decoder stops quietly at the first character that is not base64, so its return value alone
  // is not enough: the end pointer shows that the whole text was used, and the length that `out`
  // was filled completely.
  return sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         end == text.data() + text.size() && length == size;
}

// The lines of a key file: "WORD VALUE", the first its header.
struct KeyLines {
  std::string Header, Name, Public, Seed;
};

// Splits without judging: unknown words are skipped, a repeated word keeps its last value, and a
// missing one leaves its field empty. A value is everything after the first space, so "seed plain
// X" gives Seed "plain X".
KeyLines LinesOf(std::string_view text) {
  KeyLines lines;
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline is still taken; emptying `text` then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (first) {
      lines.Header = line;
      first = false;
      continue;
    }
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (word == "name") lines.Name = value;
    if (word == "public") lines.Public = value;
    if (word == "seed") lines.Seed = value;
  }
  return lines;
}

// The views point into `text`, which must outlive them. Two spaces in a row give an empty word, so
// a caller's word count then no longer matches; empty text gives no words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    words.push_back(text.substr(0, space));
    if (space == std::string_view::npos) break;
    text = text.substr(space + 1);
  }
  return words;
}

// A buffer of `size` bytes in guarded, locked memory, wiped and freed on leaving its scope.
struct Guarded {
  // sodium_malloc can fail and leave Bytes null, so users test it before writing. Freeing null
  // does nothing.
  explicit Guarded(size_t size) : Bytes(static_cast<uint8_t*>(sodium_malloc(size))) {}
  ~Guarded() { sodium_free(Bytes); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  uint8_t* Bytes;
};

// The secretbox key the passphrase and `salt` make; false when the hash cannot be made.
bool KeyOfPassphrase(std::string_view passphrase, const uint8_t* salt, unsigned long long ops,
                     size_t mem, uint8_t* key) {
  // Argon2id needs `mem` bytes of working memory, and failing to get them is the usual reason for
  // a false here.
  return crypto_pwhash(key, crypto_secretbox_KEYBYTES, passphrase.data(), passphrase.size(), salt,
                       ops, mem, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

std::string Fingerprint(const PublicKeyBytes& key) {
  std::array<uint8_t, crypto_hash_sha256_BYTES> hash{};
  crypto_hash_sha256(hash.data(), key.data(), key.size());
  // 16 bytes make 32 hex digits, and sodium_bin2hex also writes a NUL, hence 33 places cut back to
  // 32. With the prefix the result has 40 characters.
  std::string hex(33, '\0');
  sodium_bin2hex(hex.data(), hex.size(), hash.data(), 16);
  hex.resize(32);
  return std::string(kKeyPrefix) + hex;
}

std::string KeyText(const PublicKeyBytes& key) {
  return std::string(kKeyPrefix) + Base64(key.data(), key.size());
}

std::optional<PublicKeyBytes> KeyFromText(std::string_view text) {
  if (!text.starts_with(kKeyPrefix) || !SodiumReady()) return std::nullopt;
  PublicKeyBytes key{};
  if (!FromBase64(text.substr(kKeyPrefix.size()), key.data(), key.size())) return std::nullopt;
  return key;
}

// A failed allocation is not reported here: secret_ stays null and FromSeed refuses it. Until
// FromSeed succeeds the public bytes are zero.
SecretKey::SecretKey(std::string name)
    : secret_(static_cast<uint8_t*>(sodium_malloc(crypto_sign_SECRETKEYBYTES))) {
  public_.Name = std::move(name);
}

SecretKey::~SecretKey() {
  sodium_free(secret_);
}

// The seed fully determines the pair, which is why a key file needs to keep only the seed. Fills
// the public bytes and secret_ together; `seed` must point to kSeedBytes bytes.
bool SecretKey::FromSeed(const uint8_t* seed) {
  return secret_ != nullptr && crypto_sign_seed_keypair(public_.Bytes.data(), secret_, seed) == 0;
}

std::unique_ptr<SecretKey> SecretKey::Make(std::string name) {
  if (!SodiumReady()) return nullptr;
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<SecretKey> key(new SecretKey(std::move(name)));
  Guarded seed(kSeedBytes);
  if (seed.Bytes == nullptr) return nullptr;
  randombytes_buf(seed.Bytes, kSeedBytes);
  if (!key->FromSeed(seed.Bytes)) return nullptr;
  return key;
}

// Needs a non-null secret_. Make and FromFileText ensure this by handing out a key only after
// FromSeed has succeeded. The length argument is null because an Ed25519 signature is always 64
// bytes.
SignatureBytes SecretKey::Sign(std::string_view message) const {
  SignatureBytes signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const uint8_t*>(message.data()),
                       message.size(), secret_);
  return signature;
}

// Returns an empty string when the passphrase cannot be hashed, so the caller must test for that
// before writing a file.
std::string SecretKey::FileText(std::string_view passphrase) const {
  // The seed is the first half of libsodium's secret key.
  const uint8_t* seed = secret_;
  std::string text = std::string(kSecretHeader) + "\nname " + public_.Name + "\npublic " +
                     KeyText(public_.Bytes) + "\nseed ";
  if (passphrase.empty()) {
    std::string plain = Base64(seed, kSeedBytes);
    text += "plain " + plain + "\n";
    sodium_memzero(plain.data(), plain.size());
    return text;
  }
  // A fresh salt and nonce for each call: the same key under the same passphrase gives a different
  // text every time, and no nonce is reused with one box key.
  std::array<uint8_t, crypto_pwhash_SALTBYTES> salt{};
  std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
  randombytes_buf(salt.data(), salt.size());
  randombytes_buf(nonce.data(), nonce.size());
  Guarded key(crypto_secretbox_KEYBYTES);
  // The seal puts a 16-byte authenticator beside the 32-byte seed, 48 bytes in all.
  std::array<uint8_t, crypto_secretbox_MACBYTES + kSeedBytes> sealed{};
  if (key.Bytes == nullptr ||
      !KeyOfPassphrase(passphrase, salt.data(), kOpsLimit, kMemLimit, key.Bytes))
    return "";
  crypto_secretbox_easy(sealed.data(), seed, kSeedBytes, nonce.data(), key.Bytes);
  // Six words follow "seed": scheme, operations, memory, salt, nonce and sealed seed. FromFileText
  // counts and reads them in this order, so both must change together.
  return text + "argon2id13 " + std::to_string(kOpsLimit) + " " + std::to_string(kMemLimit) + " " +
         Base64(salt.data(), salt.size()) + " " + Base64(nonce.data(), nonce.size()) + " " +
         Base64(sealed.data(), sealed.size()) + "\n";
}

// Sorts a text without validating it: any header but the secret one counts as a public key. The
// returned views are of literals and outlive `text`.
std::string_view KeyFileKind(std::string_view text) {
  KeyLines lines = LinesOf(text);
  const bool sealed = lines.Seed.starts_with("argon2id13 ");
  sodium_memzero(lines.Seed.data(), lines.Seed.size());
  if (lines.Header != kSecretHeader) return "public key";
  return sealed ? "secret key under a passphrase" : "secret key, plain";
}

std::unique_ptr<SecretKey> SecretKey::FromFileText(
    std::string_view text, const std::function<std::optional<std::string>()>& askPassphrase,
    std::string& problem) {
  // Set first so that the plain early returns below report it; the later failures replace it, and
  // success clears it.
  problem = "not a secret key file";
  if (!SodiumReady()) return nullptr;
  KeyLines lines = LinesOf(text);
  const std::optional<PublicKeyBytes> pub = KeyFromText(lines.Public);
  // These views point into lines.Seed, so it may be wiped only after the last use of seedWords.
  const std::vector<std::string_view> seedWords = Words(lines.Seed);
  if (lines.Header != kSecretHeader || !pub || seedWords.empty()) return nullptr;
  std::unique_ptr<SecretKey> key(new SecretKey(lines.Name));
  Guarded seed(kSeedBytes);
  if (seed.Bytes == nullptr || key->secret_ == nullptr) return nullptr;
  if (seedWords[0] == "plain" && seedWords.size() == 2) {
    if (!FromBase64(seedWords[1], seed.Bytes, kSeedBytes)) return nullptr;
  } else if (seedWords[0] == "argon2id13" && seedWords.size() == 6) {
    // Text that is no number parses as 0, which the minimum checks below refuse.
    const unsigned long long ops = std::strtoull(std::string(seedWords[1]).c_str(), nullptr, 10);
    const size_t mem = std::strtoull(std::string(seedWords[2]).c_str(), nullptr, 10);
    std::array<uint8_t, crypto_pwhash_SALTBYTES> salt{};
    std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    std::array<uint8_t, crypto_secretbox_MACBYTES + kSeedBytes> sealed{};
    // Everything in the file is checked before the question, so a malformed file never makes the
    // user type a passphrase.
    if (!FromBase64(seedWords[3], salt.data(), salt.size()) ||
        !FromBase64(seedWords[4], nonce.data(), nonce.size()) ||
        !FromBase64(seedWords[5], sealed.data(), sealed.size()) ||
        ops < crypto_pwhash_OPSLIMIT_MIN || ops > crypto_pwhash_OPSLIMIT_MAX ||
        mem < crypto_pwhash_MEMLIMIT_MIN || mem > crypto_pwhash_MEMLIMIT_MAX)
      return nullptr;
    std::optional<std::string> passphrase = askPassphrase();
    if (!passphrase) {
      problem = "the key is kept under a passphrase, which is asked on a terminal only";
      return nullptr;
    }
    Guarded boxKey(crypto_secretbox_KEYBYTES);
    // The box is authenticated: a wrong passphrase makes the opening fail instead of yielding a
    // wrong seed. Too little memory for the hash ends in the same message.
    const bool opened = boxKey.Bytes != nullptr &&
                        KeyOfPassphrase(*passphrase, salt.data(), ops, mem, boxKey.Bytes) &&
                        crypto_secretbox_open_easy(seed.Bytes, sealed.data(), sealed.size(),
                                                   nonce.data(), boxKey.Bytes) == 0;
    sodium_memzero(passphrase->data(), passphrase->size());
    if (!opened) {
      problem = "the passphrase does not open the key";
      return nullptr;
    }
  } else {
    return nullptr;
  }
  sodium_memzero(lines.Seed.data(), lines.Seed.size());
  // FromSeed has just recomputed the public bytes from the seed; comparing them with the file's
  // public line catches a pair mixed from two keys.
  if (!key->FromSeed(seed.Bytes) || key->public_.Bytes != *pub) {
    problem = "its secret and public halves do not belong together";
    return nullptr;
  }
  problem.clear();
  return key;
}

std::string PublicKeyFileText(const PublicKey& key) {
  return std::string(kPublicHeader) + "\nname " + key.Name + "\npublic " + KeyText(key.Bytes) +
         "\n";
}

std::optional<PublicKey> PublicKeyFromText(std::string_view text, std::string& problem) {
  KeyLines lines = LinesOf(text);
  // A secret key file is accepted here too, so its seed may have been copied into `lines`; it is
  // wiped before anything else is looked at.
  sodium_memzero(lines.Seed.data(), lines.Seed.size());
  const std::optional<PublicKeyBytes> bytes = KeyFromText(lines.Public);
  if ((lines.Header != kPublicHeader && lines.Header != kSecretHeader) || !bytes) {
    problem = "not a public key file";
    return std::nullopt;
  }
  return PublicKey{lines.Name, *bytes};
}

bool OnTerminal() {
  // Both conditions must hold: standard input is a terminal, and the process has a controlling
  // terminal that can be opened. The descriptor is only a probe.
  if (isatty(STDIN_FILENO) == 0) return false;
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  close(tty);
  return true;
}

namespace {

// One line typed on the terminal `tty` without echo, the prompt written there first.
std::optional<std::string> ReadHidden(int tty, const std::string& prompt) {
  termios saved{};
  if (tcgetattr(tty, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Canonical mode leaves line editing to the terminal, so backspace works and the loop sees
  // finished lines.
  quiet.c_lflag |= ICANON;
  // TCSAFLUSH discards input typed before echo went off, so stray keys do not become part of the
  // passphrase.
  if (write(tty, prompt.data(), prompt.size()) < 0 || tcsetattr(tty, TCSAFLUSH, &quiet) != 0)
    return std::nullopt;
  std::string line;
  char c = 0;
  bool ended = false;
  while (read(tty, &c, 1) == 1) {
    if (c == '\n') {
      ended = true;
      break;
    }
    line.push_back(c);
  }
  c = 0;
  // Reached after a full line and after end of input alike, so echo comes back in both cases.
  tcsetattr(tty, TCSAFLUSH, &saved);
  const ssize_t shown = write(tty, "\n", 1);  // the line is read whether or not this shows
  (void)shown;
  // Input that ends without a newline is no answer. Enter alone is one: it returns an empty
  // string, not nothing.
  if (!ended) {
    sodium_memzero(line.data(), line.size());
    return std::nullopt;
  }
  return line;
}

}  // namespace

std::optional<std::string> AskPassphrase(const std::string& prompt, bool confirm,
                                         std::string& problem) {
  if (!OnTerminal()) {
    problem = "a passphrase is asked on a terminal only";
    return std::nullopt;
  }
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    problem = "a passphrase is asked on a terminal only";
    return std::nullopt;
  }
  std::optional<std::string> first = ReadHidden(tty, prompt);
  if (first && confirm) {
    std::optional<std::string> again = ReadHidden(tty, "Again: ");
    // A second entry that was broken off counts as not the same, and the first is then dropped as
    // well.
    const bool same = again && *again == *first;
    if (again) sodium_memzero(again->data(), again->size());
    if (!same) {
      sodium_memzero(first->data(), first->size());
      first.reset();
      problem = again ? "the two passphrases differ" : "no passphrase was typed";
    }
  }
  close(tty);
  // Fills only an empty `problem`, so the more exact reason set above survives.
  if (!first && problem.empty()) problem = "no passphrase was typed";
  return first;
}

}  // namespace trimlex::batch
