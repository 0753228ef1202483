#pragma once
// The PC speaker. On a terminal a tone becomes the bell (one bell per alert: a bell sounds when
// a tone starts after silence); its duration is still waited for by the caller.

#include <cstdint>
#include <vector>

namespace trimlex {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Sound(int hz) = 0;
  virtual void NoSound() = 0;
};

class Clock;

// Test form: records every tone with its frequency, start and end (microseconds).
class RecordingSpeaker : public Speaker {
 public:
  struct Tone {
    int Hz;
    int64_t StartUs;
    int64_t EndUs;  // -1 while it still sounds
    int64_t DurationMs() const { return (EndUs - StartUs) / 1000; }
  };
  explicit RecordingSpeaker(Clock& clock) : clock_(clock) {}
  void Sound(int hz) override;
  void NoSound() override;
  const std::vector<Tone>& Tones() const { return tones_; }
  void Clear() { tones_.clear(); }

 private:
  void EndCurrent();
  Clock& clock_;
  std::vector<Tone> tones_;
};

}  // namespace trimlex
