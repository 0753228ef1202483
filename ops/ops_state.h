#pragma once
// Flags of the device operations.

namespace trimlex {

struct OpsState {
  bool AutoSequenceActive = false;  // the production sequence runs: no prompts, no pop-ups
  bool UserTerminated = false;      // the user aborted a transfer with ESC
  bool OperationCancelled = false;  // the ROM programming was declined or ended by the user
  bool StepFailed = false;          // a step of the current sequence pass failed
};

}  // namespace trimlex
