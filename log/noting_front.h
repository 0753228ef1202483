#pragma once
// A front end in front of another: every report and question goes on to the one behind it, and
// what the operation tells of its outcome is noted on the way for the production log. The
// automatic sequence's passes are told apart: a pass begins when its start question is answered
// yes, and when it is over `PassOver` is called (not for the pass that quits).

#include <chrono>
#include <functional>

#include "log/operation_notes.h"
#include "ops/op_observer.h"

namespace trimlex::prodlog {

class NotingFront : public OpObserver {
 public:
  explicit NotingFront(OpObserver& shown) : shown_(shown) {}

  OperationNotes Notes;
  // The operation did no chip work: there was no file in the buffer, or the user said no.
  bool NoChipWork = false;
  std::chrono::system_clock::time_point PassStarted;
  std::function<void()> PassDone;

  // Forgets what the operations told, for a new operation.
  void NewOperation();

  void ClearMessages() override { shown_.ClearMessages(); }
  void ClearProgress() override { shown_.ClearProgress(); }
  void Begin(OpStage stage, bool autoSequence) override {
    Notes.Stage = stage;
    shown_.Begin(stage, autoSequence);
  }
  void End(OpStage stage, bool autoSequence) override { shown_.End(stage, autoSequence); }
  void AbortHint(bool shown) override { shown_.AbortHint(shown); }
  void Record(std::string_view record) override { shown_.Record(record); }
  void Percent(double percent) override { shown_.Percent(percent); }
  void Lamp(bool lit) override { shown_.Lamp(lit); }
  void ResetPanel() override { shown_.ResetPanel(); }
  void BufferStatus() override { shown_.BufferStatus(); }
  void ParkCursor() override { shown_.ParkCursor(); }
  void GangBanner(bool gang) override { shown_.GangBanner(gang); }
  void NoFileNotice() override;
  void NoFileError(int pauseStepMs) override;
  void ArrayWillBeProgrammed() override { shown_.ArrayWillBeProgrammed(); }

  void DropTypedKeys() override { shown_.DropTypedKeys(); }
  bool SureToProgram(bool ask) override;
  bool SureOfSecurity(bool ask, bool autoSequence) override;
  bool StreamAbortWanted(OpStage stage, bool encrypting) override {
    return shown_.StreamAbortWanted(stage, encrypting);
  }
  bool KeyWaiting() override { return shown_.KeyWaiting(); }
  KeyWish TakeReadKey() override { return shown_.TakeReadKey(); }
  KeyWish HelpThenReadKey(bool encrypting) override { return shown_.HelpThenReadKey(encrypting); }
  bool EscapeWaiting() override { return shown_.EscapeWaiting(); }
  ForeignAnswer ContinueWithForeignPart() override;
  bool FlushPartialRead(int32_t address, bool userTerminated, bool encrypting) override {
    return shown_.FlushPartialRead(address, userTerminated, encrypting);
  }
  AutoAnswer AskAutoStart(bool clearRows) override;
  AutoAnswer AskSecurityOption(bool eeprom, bool encrypting) override {
    return shown_.AskSecurityOption(eeprom, encrypting);
  }
  AutoAnswer AskSecureEncryption(bool encrypting) override {
    return shown_.AskSecureEncryption(encrypting);
  }

  void StepLineIs(bool eeprom, bool securityStep) override {
    shown_.StepLineIs(eeprom, securityStep);
  }
  void Step(AutoStep step, bool eeprom, StepMark mark) override;
  void PassEnded() override { shown_.PassEnded(); }
  void PassCompleted() override { shown_.PassCompleted(); }
  void PassOver() override;

  void Result(const ResultView& view) override {
    Notes.NoResultWord |= view.NoResult;
    shown_.Result(view);
  }
  void FailedAt(uint16_t address) override;
  void Failed(FailNote note) override;
  void UserTerminated() override;
  void EmptySocket(bool eeprom) override;
  void FaultyChip() override;
  void FirmwareTooOld(const DeviceEntry& device) override { shown_.FirmwareTooOld(device); }
  void SocketSaid(SocketWord word) override {
    Notes.Said(word);
    shown_.SocketSaid(word);
  }

 private:
  OpObserver& shown_;
  bool quitting_ = false;
};

}  // namespace trimlex::prodlog
