#pragma once
// Virtual time for tests: time stands still while the program works and jumps to the next event
// when it waits, so a transfer of minutes runs in milliseconds. Events (a scripted key arriving,
// the simulated programmer sending a byte) are scheduled at absolute virtual times.

#include <cstdint>
#include <functional>
#include <queue>
#include <stdexcept>
#include <vector>

#include "host/clock.h"

namespace trimlex {

class ReceiveRing;
class ScriptedKeyboard;

// Thrown when the program waits for ever and nothing can ever wake it: the test script is over.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program waits for input the script does not have") {}
};

class VirtualClock : public Clock {
 public:
  // Start time: the epoch of the virtual clock is arbitrary; 0 keeps transcripts readable.
  VirtualClock() = default;

  // The event sources a wait can be ended by.
  void Attach(ScriptedKeyboard* keyboard, ReceiveRing* ring) {
    keyboard_ = keyboard;
    ring_ = ring;
  }

  int64_t NowUs() override { return nowUs_; }
  void WaitUntil(int64_t deadlineUs, Wake wake) override;
  std::tm LocalTime() override { return localTime_; }

  void SetLocalTime(const std::tm& tm) { localTime_ = tm; }
  // Runs `action` when virtual time reaches `atUs` (at once on the next wait if already past).
  void Schedule(int64_t atUs, std::function<void()> action);
  // Moves time forward by a busy piece of work (for example a byte on the wire).
  void Advance(int64_t us);
  // A wait past this virtual time is taken as a hung program.
  void SetLimitUs(int64_t limitUs) { limitUs_ = limitUs; }
  // Events scheduled and not yet run.
  size_t PendingEvents() const { return events_.size(); }

 private:
  struct Event {
    int64_t AtUs;
    uint64_t Seq;
    std::function<void()> Action;
    bool operator>(const Event& o) const { return AtUs != o.AtUs ? AtUs > o.AtUs : Seq > o.Seq; }
  };
  bool Ready(Wake wake) const;
  void RunDueEvents();

  int64_t nowUs_ = 0;
  int64_t limitUs_ = int64_t{24} * 3600 * 1000000;
  uint64_t seq_ = 0;
  std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;
  ScriptedKeyboard* keyboard_ = nullptr;
  ReceiveRing* ring_ = nullptr;
  std::tm localTime_{};
};

}  // namespace trimlex
