#pragma once
// Test keyboard. Keys are scripted in two ways:
//  - typed keys wait in order and are handed over one at a time whenever the program waits
//    for a key with no deadline (the user answers when asked); a key-pressed test does not see
//    them;
//  - timed keys arrive at a given virtual time, whatever the program is doing (a key pressed
//    in the middle of a transfer).

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "host/keyboard.h"

namespace trimlex {

class VirtualClock;

class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(VirtualClock& clock) : clock_(clock) {}

  bool KeyPressed() override { return !ready_.empty(); }
  uint8_t TakeKey() override;

  // Typed keys. Type("abc") types three plain keys; TypeExtended(scan) types 0 then scan.
  void Type(std::string_view text);
  void TypeKey(uint8_t code);
  void TypeExtended(uint8_t scan);
  // Timed keys: arrive in the keyboard buffer at virtual time atUs.
  void PressAt(int64_t atUs, uint8_t code);
  void PressExtendedAt(int64_t atUs, uint8_t scan);
  // A step of the typed script that hands over no key: `action` runs when the program next waits
  // for a typed key at this point of the script (for example to look at the screen it shows).
  void WhenAsked(std::function<void()> action);

  // Hands over the next typed key (both codes of an extended key). False when none is left.
  bool ReleaseTyped();
  size_t TypedLeft() const { return typed_.size(); }
  size_t ReadyCount() const { return ready_.size(); }

 private:
  VirtualClock& clock_;
  struct TypedStep {
    std::deque<uint8_t> Codes;  // one key: one or two codes
    std::function<void()> Action;
  };
  std::deque<TypedStep> typed_;
  std::deque<uint8_t> ready_;
};

}  // namespace trimlex
