#pragma once
// Flags of the device operations.

namespace trimlex {

struct OpsState {
  bool AutoSequenceActive = false;  // the production sequence runs: no prompts, no pop-ups
  bool UserTerminated = false;      // the user aborted a transfer with ESC
  bool OperationCancelled = false;  // the ROM programming was declined or ended by the user
  bool StepFailed = false;          // a step of the current sequence pass failed
  // The last program or verify ended as Fail only because the user aborted it: the programmer
  // reported no failure, so it is neither asked for a failing address nor told to hold one.
  bool AbortFailed = false;
  // The automatic sequence's options, chosen once when it starts (at most one is set).
  bool SecurityOption = false;          // set the security bit (or byte) after verify
  bool SecureEncryptionOption = false;  // lock the encryption array after verify
  // TERM READY was the last word to the programmer: it holds no result of a chip command.
  bool ResultCleared = false;
};

}  // namespace trimlex
