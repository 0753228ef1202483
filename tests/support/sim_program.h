#pragma once
// A fresh program wired to the in-process simulated programmer on COM1, in virtual time: the
// headless host of TestProgram, a VirtualLine whose receive ring the clock wakes on, and a
// ProgrammerSim behind it. The port is opened at 9600 8N1 as the program opens it.

#include "host/virtual_line.h"
#include "sim/programmer_sim.h"
#include "tests/support/test_program.h"

namespace trimlex::test {

struct SimProgram {
  explicit SimProgram(SimOptions options = {}, bool open = true) : sim(std::move(options)) {
    line.Bind(tp.host.clock);
    tp.host.clock.Attach(&tp.host.keyboard, &line.Ring());
    line.AttachPeer(1, &sim);
    if (open) tp.program.port.Open(1, 9600, 'N', 8, 1);
  }
  ProgrammerSim sim;
  VirtualLine line;
  TestProgram tp{&line};

  Program& p() { return tp.program; }
  VirtualClock& clock() { return tp.host.clock; }
  int64_t NowUs() { return tp.host.clock.NowUs(); }
  std::string Wire(int minPauseMs = 3) const {
    return RenderTranscript(line.Transcript(), minPauseMs);
  }
};

}  // namespace trimlex::test
