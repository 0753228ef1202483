#include "host/key_decoder.h"

#include <curses.h>

#include <array>

#include "host/cp437.h"
#include "host/keys.h"

namespace trimlex {

namespace {

struct KeyCodeScan {
  int KeyCode;
  uint8_t Scan;
};

// Curses key codes of the cursor keys and their PC scan codes.
constexpr std::array<KeyCodeScan, 8> kCursorKeys = {{
    {KEY_HOME, key::kHome},
    {KEY_UP, key::kUp},
    {KEY_PPAGE, key::kPgUp},
    {KEY_LEFT, key::kLeft},
    {KEY_RIGHT, key::kRight},
    {KEY_END, key::kEnd},
    {KEY_DOWN, key::kDown},
    {KEY_NPAGE, key::kPgDn},
}};

constexpr std::array<KeySequence, 20> kModifiedFunctionKeys = {{
    {"\033[1;2P", KEY_F(13)},  {"\033[1;2Q", KEY_F(14)},  {"\033[1;2R", KEY_F(15)},
    {"\033[1;2S", KEY_F(16)},  {"\033[15;2~", KEY_F(17)}, {"\033[17;2~", KEY_F(18)},
    {"\033[18;2~", KEY_F(19)}, {"\033[19;2~", KEY_F(20)}, {"\033[20;2~", KEY_F(21)},
    {"\033[21;2~", KEY_F(22)}, {"\033[1;3P", KEY_F(49)},  {"\033[1;3Q", KEY_F(50)},
    {"\033[1;3R", KEY_F(51)},  {"\033[1;3S", KEY_F(52)},  {"\033[15;3~", KEY_F(53)},
    {"\033[17;3~", KEY_F(54)}, {"\033[18;3~", KEY_F(55)}, {"\033[19;3~", KEY_F(56)},
    {"\033[20;3~", KEY_F(57)}, {"\033[21;3~", KEY_F(58)},
}};

void Extended(std::vector<uint8_t>& out, uint8_t scan) {
  out.push_back(key::kExtended);
  out.push_back(scan);
}

// A curses key code: function keys, cursor keys, Enter and Backspace.
void DecodeKeyCode(int code, std::vector<uint8_t>& out) {
  for (int n = 1; n <= 10; ++n) {
    if (code == KEY_F(n)) return Extended(out, static_cast<uint8_t>(key::kF1 + n - 1));
    // Shift+Fn stands for Alt+Fn: desktop terminals often keep Alt+Fn for themselves.
    if (code == KEY_F(12 + n) || code == KEY_F(48 + n))
      return Extended(out, static_cast<uint8_t>(key::kAltF1 + n - 1));
  }
  for (const KeyCodeScan& k : kCursorKeys)
    if (code == k.KeyCode) return Extended(out, k.Scan);
  if (code == KEY_ENTER) out.push_back(key::kEnter);
  if (code == KEY_BACKSPACE) out.push_back(key::kBackspace);
}

// A character. Code 0 is never passed on: it would read as the start of an extended key.
void DecodeCharacter(int c, std::vector<uint8_t>& out) {
  if (c == '\r' || c == '\n') {
    out.push_back(key::kEnter);
  } else if (c == 0x7F) {
    out.push_back(key::kBackspace);
  } else if (c > 0 && c < 0x7F) {
    out.push_back(static_cast<uint8_t>(c));
  } else if (c >= 0x80) {
    // A character typed in the terminal's code set: its code page 437 byte, when it has one.
    for (int b = 0x80; b <= 0xFF; ++b) {
      if (kCp437[static_cast<size_t>(b)] == static_cast<char32_t>(c)) {
        out.push_back(static_cast<uint8_t>(b));
        return;
      }
    }
  }
}

uint8_t AltScanOf(const TermInput& in) {
  if (in.IsKey || in.Code > 0x7F) return 0;
  const char c = static_cast<char>(in.Code);
  if (c >= 'a' && c <= 'z') return key::AltLetterScan(static_cast<char>(c - 'a' + 'A'));
  if (c >= 'A' && c <= 'Z') return key::AltLetterScan(c);
  return 0;
}

}  // namespace

std::vector<uint8_t> DecodeKeys(std::span<const TermInput> batch) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < batch.size(); ++i) {
    const TermInput& in = batch[i];
    if (in.IsKey) {
      DecodeKeyCode(in.Code, out);
      continue;
    }
    if (in.Code == key::kEsc && i + 1 < batch.size()) {
      if (const uint8_t scan = AltScanOf(batch[i + 1]); scan != 0) {
        Extended(out, scan);
        ++i;
        continue;
      }
    }
    DecodeCharacter(in.Code, out);
  }
  return out;
}

std::span<const KeySequence> ModifiedFunctionKeySequences() {
  return kModifiedFunctionKeys;
}

}  // namespace trimlex
