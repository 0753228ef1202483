#pragma once
// Flags of the device operations.

#include <string>

namespace trimlex {

struct OpsState {
  bool AutoSequenceActive = false;  // the production sequence runs: no prompts, no pop-ups
  bool UserTerminated = false;      // the user aborted a transfer with ESC
  bool OperationCancelled = false;  // the ROM programming was declined or ended by the user
  bool StepFailed = false;          // a step of the current sequence pass failed
  // The automatic sequence's options, chosen once when it starts (at most one is set), and the
  // step line they give.
  bool SecurityOption = false;          // set the security bit (or byte) after verify
  bool SecureEncryptionOption = false;  // lock the encryption array after verify
  std::string StepLine;
};

}  // namespace trimlex
