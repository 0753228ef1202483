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
struct DeviceEntry;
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
  void Tell(const Notice& notice) override;

  void DropTypedKeys() override;
  Answer Ask(const Query& question) override;

  void StepLineIs(bool eeprom, bool securityStep) override;
  void Step(AutoStep step, bool eeprom, StepMark mark) override;
  void PassEnded() override;
  void PassCompleted() override;
  void PassOver(const Outcome* pass) override;

  void Result(const ResultView& view) override;
  // The firmware in the programmer is older than the chosen device needs.
  void FirmwareTooOld(const DeviceEntry& device);

 private:
  void NoFileNotice();
  void NoFileError(int pauseStepMs);
  void ArrayWillBeProgrammed();
  void FailedAt(uint16_t address);
  void Failed(FailNote note);
  void UserTerminated();
  void EmptySocket(bool eeprom);
  void FaultyChip();
  bool SureToProgram(bool ask);
  bool SureOfSecurity(bool ask, bool autoSequence);
  bool StreamAbortWanted(OpStage stage, bool encrypting);
  bool KeyWaiting();
  Answer TakeReadKey();
  Answer HelpThenReadKey(bool encrypting);
  bool EscapeWaiting();
  Answer ContinueWithForeignPart();
  bool FlushPartialRead(int32_t address, bool userTerminated, bool encrypting);
  Answer AskAutoStart(bool clearRows);
  Answer AskSecurityOption(bool eeprom, bool encrypting);
  Answer AskSecureEncryption(bool encrypting);
  void LightLamp(bool quiet);
  void ChipNotice(std::string_view note, std::string_view first, std::string_view second,
                  HelpTopic helpTopic);
  Answer ReadAnswer(HelpTopic helpTopic, bool acceptNo);
  uint8_t HelpThenKey(HelpTopic topic);

  const Ui& ui_;
  const LinkStatus& link_;
  const BufferState& buf_;
  std::string stepLine_;
};

}  // namespace trimlex
