#pragma once
// The headless host for tests: a Screen nobody renders, virtual time, a scripted keyboard, a
// recording speaker and the serial receive ring, wired into one Console. Screen dumps give what
// a person would see (text through the CP437 table) and the attributes of every cell.

#include <string>

#include "host/console.h"
#include "host/display.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/speaker.h"
#include "host/testing/scripted_keyboard.h"
#include "host/testing/virtual_clock.h"

namespace trimlex {

struct HeadlessHost {
  HeadlessHost() { Clock.Attach(&Keyboard, &Ring); }
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  trimlex::Screen Screen;
  NullDisplay Display;
  VirtualClock Clock;
  ScriptedKeyboard Keyboard{Clock};
  RecordingSpeaker Speaker{Clock};
  ReceiveRing Ring;
  trimlex::Console Console{Screen, Display, Keyboard, Clock, Speaker};
};

// Text of the whole screen: 25 lines of 80 glyphs in UTF-8, each ended by '\n'.
std::string DumpText(const Screen& screen);
// Attributes of the whole screen: 25 lines of 80 cells as two hex digits each, '\n'-ended.
std::string DumpAttrs(const Screen& screen);
// Glyphs of `length` cells from (x, y), in UTF-8.
std::string TextAt(const Screen& screen, int x, int y, int length);
// Raw CP437 bytes of `length` cells from (x, y).
std::string BytesAt(const Screen& screen, int x, int y, int length);

}  // namespace trimlex
