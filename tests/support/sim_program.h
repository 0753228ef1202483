#pragma once
// A fresh program wired to the in-process simulated programmer on COM1, in virtual time: the
// headless host of TestProgram, a VirtualLine whose receive ring the clock wakes on, and a
// ProgrammerSim behind it. The port is opened at 9600 8N1 as the program opens it.

#include "host/testing/virtual_line.h"
#include "sim/programmer_sim.h"
#include "tests/support/test_program.h"

namespace trimlex::test {

struct SimProgram {
  explicit SimProgram(SimOptions options = {}, bool open = true) : Sim(std::move(options)) {
    Line.Bind(Tp.Host.Clock);
    Tp.Host.Clock.Attach(&Tp.Host.Keyboard, &Line.Ring());
    Line.AttachPeer(1, &Sim);
    if (open) Tp.Program.Port.Open(1, 9600, 'N', 8, 1);
  }
  ProgrammerSim Sim;
  VirtualLine Line;
  TestProgram Tp{&Line};

  Program& p() { return Tp.Program; }
  VirtualClock& clock() { return Tp.Host.Clock; }
  int64_t NowUs() { return Tp.Host.Clock.NowUs(); }
  std::string Wire(int minPauseMs = 3) const {
    return RenderTranscript(Line.Transcript(), minPauseMs);
  }
};

}  // namespace trimlex::test
