#pragma once
// The engineer's signing keys: Ed25519 key pairs in two small text files. NAME.pub holds the
// public key and may go anywhere (a bench's trust folder); NAME.key holds the secret key, mode
// 0600, kept plain or sealed under a passphrase (Argon2id and XSalsa20-Poly1305). A secret key
// lives in guarded memory that is wiped when it is freed, and no function here returns or prints
// its bytes: only the signatures made with it leave.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trimlex::batch {

inline constexpr size_t kPublicKeyBytes = 32;
inline constexpr size_t kSignatureBytes = 64;
using PublicKeyBytes = std::array<uint8_t, kPublicKeyBytes>;
using SignatureBytes = std::array<uint8_t, kSignatureBytes>;

// A public key as the program reads one: its name (what `key new` was given) and its bytes.
struct PublicKey {
  std::string Name;
  PublicKeyBytes Bytes{};
};

// The short stable form that names a key: "ed25519:" and the first 16 bytes of the SHA-256 of
// the public key's 32 bytes, in lower-case hex.
std::string Fingerprint(const PublicKeyBytes& key);
// A public key in text: "ed25519:" and the 32 bytes in standard base64.
std::string KeyText(const PublicKeyBytes& key);
// The bytes of KeyText's form; nothing for anything else.
std::optional<PublicKeyBytes> KeyFromText(std::string_view text);

// The secret half of a key pair, in memory that is locked, guarded and wiped when freed.
class SecretKey {
 public:
  ~SecretKey();
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;

  // A new key pair named `name`; nothing when the library cannot start.
  static std::unique_ptr<SecretKey> Make(std::string name);

  const PublicKey& Public() const { return public_; }
  // The detached signature of `message`.
  SignatureBytes Sign(std::string_view message) const;

  // The key file's text: the name, the public key and the seed, plain when `passphrase` is
  // empty, else sealed under it.
  std::string FileText(std::string_view passphrase) const;
  // The key of a key file's text: nothing, with `problem`, when the text is not a key file, or
  // the passphrase does not open it. `askPassphrase` is called only for a sealed key.
  static std::unique_ptr<SecretKey> FromFileText(
      std::string_view text, const std::function<std::optional<std::string>()>& askPassphrase,
      std::string& problem);

 private:
  explicit SecretKey(std::string name);
  bool FromSeed(const uint8_t* seed);

  PublicKey public_;
  uint8_t* secret_ = nullptr;  // libsodium's 64-byte form: the seed and the public key
};

// The public key file's text for `key`.
std::string PublicKeyFileText(const PublicKey& key);
// The public key of a public key file's text, or the public line of a secret key file's text
// (its secret is not read); nothing, with `problem`, for anything else.
std::optional<PublicKey> PublicKeyFromText(std::string_view text, std::string& problem);

// What a key file's text holds, as `key show` says it: "public key", "secret key, plain" or
// "secret key under a passphrase".
std::string_view KeyFileKind(std::string_view text);

// The passphrase the user types on the terminal, without echo, after `prompt`: asked twice
// when `confirm`. Nothing, with `problem`, when there is no terminal (a standard input that is
// not a terminal is never read) or the two differ.
std::optional<std::string> AskPassphrase(const std::string& prompt, bool confirm,
                                         std::string& problem);
// True when the program runs on a terminal a passphrase can be asked on.
bool OnTerminal();

}  // namespace trimlex::batch
