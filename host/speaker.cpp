/*
 * Turns speaker calls into a list of timed tones: a new tone or silence first closes the one
 * sounding.
 */
#include "host/speaker.h"

#include "host/clock.h"

namespace trimlex {

void RecordingSpeaker::Sound(int hz) {
  EndCurrent();
  tones_.push_back(Tone{hz, clock_.NowUs(), -1});
}

void RecordingSpeaker::NoSound() {
  EndCurrent();
}

void RecordingSpeaker::EndCurrent() {
  if (!tones_.empty() && tones_.back().EndUs < 0) tones_.back().EndUs = clock_.NowUs();
}

}  // namespace trimlex
