#pragma once
// A station: several programmers driven by one command, each in a slot of its own. One thread
// per slot runs the command's chip work on the slot's line with its own pauses, station state
// and front end; the slots share the production log, the lot's places and tally, the view on
// standard error and the event stream, each of which takes one slot at a time. A slot whose
// programmer fails (a link fault, a chip that fails) ends on its own; the others go on. The
// operator starts the next chip of a slot by its key (or its number and Enter, past nine),
// every waiting slot with Enter alone, and ends the run with q after the chips in progress.

#include <string>
#include <vector>

#include "batch/chip_commands.h"
#include "batch/chip_options.h"
#include "batch/command_line.h"
#include "batch/slots_file.h"

namespace trimlex::batch {

struct StationPlan {
  std::vector<StationSlot> Slots;
  std::string Events;  // --events: a file, or - for standard output; none when empty
};

// The slot's command: `base` on the slot's port, in its package, under its name (else its
// number, from 1); the problem, empty when there is none.
std::string SlotCommand(const ChipCommand& base, const StationSlot& slot, size_t number,
                        ChipCommand& c);

// Runs `base` in every slot of `plan` at once, each slot's wire made by `wires`; the operator's
// keys or lines come from `input`. The exit status: 0 when every slot passed, else the highest
// status of a slot (a signal's 128 + n above all).
int RunStation(const ChipCommand& base, const StationPlan& plan, const WireMaker& wires, int input);

// The station the options `o` name for the composed command `c`: its slots (the --slots file's,
// else one for each --port), checked and run on the host's lines. The exit status.
int RunStationOf(const ChipCommand& c, const ChipOptions& o, const HostSide& host);

}  // namespace trimlex::batch
