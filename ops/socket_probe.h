#pragma once
// What is in the socket (socket 1 of a gang), found with an exchange that changes nothing on the
// chip: READ DEV, stopped after its first line. The programmer answers it for every device, the
// one-time-programmable parts and the erasable ones alike (a blank check would not do for the
// erasable parts, whose first step is an erase): the first line is either a record of the ROM,
// or the word that stops the read (EMPTY, FAULTY, SECURED). A stream that began is aborted as a
// read is (ESC and a blank). A foreign part cannot be told: the programmer names one only when
// it is told to program it, so it shows as a chip.

namespace trimlex {

struct OpContext;

enum class SocketState {
  Chip,     // the ROM's first record came
  Empty,    // no chip in the socket
  Faulty,   // the chip does not respond properly
  Secured,  // the chip's security bits keep its ROM from being read
  Unknown,  // no first line came: the programmer said nothing of the socket
};

// The programmer has been greeted; the link status is left as it was.
SocketState ProbeSocket(const OpContext& c);

// empty, faulty, secured, chip, unknown
const char* SocketStateName(SocketState state);

}  // namespace trimlex
