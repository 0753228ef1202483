/*
 * Runs scheduled actions in order of time, and in order of scheduling when times are equal, moving
 * virtual time only as work or a wait asks for it. The keyboard half feeds on this: timed keys are
 * clock events that fill the ready queue, while typed steps stay apart until an endless wait
 * releases them.
 */
#include "host/testing/virtual_clock.h"

#include <algorithm>

#include "host/receive_ring.h"
#include "host/testing/scripted_keyboard.h"

namespace trimlex {

void VirtualClock::Schedule(int64_t atUs, std::function<void()> action) {
  events_.push(Event{atUs, seq_++, std::move(action)});
}

void VirtualClock::Advance(int64_t us) {
  const int64_t target = nowUs_ + us;
  while (!events_.empty() && events_.top().AtUs <= target) {
    // Taken off the queue before it runs, because the action may schedule further events.
    Event e = events_.top();
    events_.pop();
    // An event scheduled in the past runs late and must not turn time back.
    nowUs_ = std::max(nowUs_, e.AtUs);
    e.Action();
  }
  nowUs_ = target;
}

bool VirtualClock::Ready(Wake wake) const {
  if (wake.Key && keyboard_ != nullptr && keyboard_->KeyPressed()) return true;
  if (wake.Data && ring_ != nullptr && ring_->DataWaiting()) return true;
  return false;
}

void VirtualClock::RunDueEvents() {
  while (!events_.empty() && events_.top().AtUs <= nowUs_) {
    Event e = events_.top();
    events_.pop();
    e.Action();
  }
}

void VirtualClock::WaitUntil(int64_t deadlineUs, Wake wake) {
  RunDueEvents();
  while (!Ready(wake)) {
    // Typed steps go before future events. The loop then tests again, since a step may hold only
    // an action and no key.
    if (deadlineUs == kForever && wake.Key && keyboard_ != nullptr && keyboard_->ReleaseTyped())
      continue;
    // Nothing can end the wait before its deadline: time jumps there, or the script is over if
    // there is none.
    if (events_.empty() || events_.top().AtUs > deadlineUs) {
      if (deadlineUs == kForever) throw ScriptExhausted();
      nowUs_ = std::max(nowUs_, deadlineUs);
      return;
    }
    Event e = events_.top();
    events_.pop();
    nowUs_ = std::max(nowUs_, e.AtUs);
    if (nowUs_ > limitUs_) throw ScriptExhausted();
    e.Action();
  }
}

uint8_t ScriptedKeyboard::TakeKey() {
  if (ready_.empty()) return 0;
  const uint8_t code = ready_.front();
  ready_.pop_front();
  return code;
}

void ScriptedKeyboard::Type(std::string_view text) {
  for (char c : text)
    TypeKey(static_cast<uint8_t>(c));
}

void ScriptedKeyboard::TypeKey(uint8_t code) {
  typed_.push_back(TypedStep{std::deque<uint8_t>{code}, {}});
}

void ScriptedKeyboard::TypeExtended(uint8_t scan) {
  typed_.push_back(TypedStep{std::deque<uint8_t>{0, scan}, {}});
}

void ScriptedKeyboard::WhenAsked(std::function<void()> action) {
  typed_.push_back(TypedStep{{}, std::move(action)});
}

void ScriptedKeyboard::PressAt(int64_t atUs, uint8_t code) {
  clock_.Schedule(atUs, [this, code] { ready_.push_back(code); });
}

void ScriptedKeyboard::PressExtendedAt(int64_t atUs, uint8_t scan) {
  clock_.Schedule(atUs, [this, scan] {
    // Both codes arrive in one event, so a reader never finds the 0 without its scan code.
    ready_.push_back(0);
    ready_.push_back(scan);
  });
}

bool ScriptedKeyboard::ReleaseTyped() {
  if (typed_.empty()) return false;
  TypedStep step = std::move(typed_.front());
  typed_.pop_front();
  for (uint8_t code : step.Codes)
    ready_.push_back(code);
  if (step.Action) step.Action();
  return true;
}

}  // namespace trimlex
