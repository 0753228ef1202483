#pragma once
// The full-screen front end of the chip operations: the labels, lamps, notes, pop-ups and
// questions of the main screen, drawn from what the operation tells and from the link status and
// buffers it shows.

#include <functional>
#include <string>

#include "ops/op_observer.h"
#include "ui/help_topic.h"
#include "ui/windows.h"

namespace trimlex {

struct BufferState;
struct LinkStatus;

class ScreenFront : public OpObserver {
 public:
  ScreenFront(const Ui& ui, const LinkStatus& link, const BufferState& buf)
      : ui_(ui), link_(link), buf_(buf) {}

  // Called with the outcome of each pass of the automatic sequence that is over (not for the
  // pass that only ends it); none: nothing is done.
  std::function<void(const Outcome&)> PassDone;

  void ClearMessages() override;
  void ClearProgress() override;
  void Begin(OpStage stage, bool autoSequence) override;
  void End(OpStage stage, bool autoSequence) override;
  void AbortHint(bool shown) override;
  void Record(std::string_view record) override;
  void Percent(double percent) override;
  void Lamp(bool lit) override;
  void ResetPanel() override;
  void BufferStatus() override;
  void ParkCursor() override;
  void GangBanner(bool gang) override;
  void NoFileNotice() override;
  void NoFileError(int pauseStepMs) override;
  void ArrayWillBeProgrammed() override;

  void DropTypedKeys() override;
  bool SureToProgram(bool ask) override;
  bool SureOfSecurity(bool ask, bool autoSequence) override;
  bool StreamAbortWanted(OpStage stage, bool encrypting) override;
  bool KeyWaiting() override;
  KeyWish TakeReadKey() override;
  KeyWish HelpThenReadKey(bool encrypting) override;
  bool EscapeWaiting() override;
  ForeignAnswer ContinueWithForeignPart() override;
  bool FlushPartialRead(int32_t address, bool userTerminated, bool encrypting) override;
  AutoAnswer AskAutoStart(bool clearRows) override;
  AutoAnswer AskSecurityOption(bool eeprom, bool encrypting) override;
  AutoAnswer AskSecureEncryption(bool encrypting) override;

  void StepLineIs(bool eeprom, bool securityStep) override;
  void Step(AutoStep step, bool eeprom, StepMark mark) override;
  void PassEnded() override;
  void PassCompleted() override;
  void PassOver(const Outcome* pass) override;

  void Result(const ResultView& view) override;
  void FailedAt(uint16_t address) override;
  void Failed(FailNote note) override;
  void UserTerminated() override;
  void EmptySocket(bool eeprom) override;
  void FaultyChip() override;
  void FirmwareTooOld(const DeviceEntry& device) override;

 private:
  void LightLamp(bool quiet);
  void ChipNotice(std::string_view note, std::string_view first, std::string_view second,
                  HelpTopic helpTopic);
  AutoAnswer ReadAnswer(HelpTopic helpTopic, bool acceptNo);
  uint8_t HelpThenKey(HelpTopic topic);

  const Ui& ui_;
  const LinkStatus& link_;
  const BufferState& buf_;
  std::string stepLine_;
};

}  // namespace trimlex
