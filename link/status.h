#pragma once
// The exchanges that find out what the programmer is doing, and the screens that report a
// problem with the chip in the socket or with the programmer's firmware.

#include <cstdint>
#include <string>
#include <string_view>

namespace trimlex {

struct Program;

std::string DrainReply(Program& p);
void ReadStatusLines(Program& p);
void ClassifyStatusLine(Program& p, std::string_view line);
void CollectStatus(Program& p);
void TermReadyHandshake(Program& p);
bool WatchForReset(Program& p);
void TransferLineCheck(Program& p, std::string_view line);
void QueryFirmware(Program& p);
void FirmwareTooOldScreen(Program& p);
void EmptySocketScreen(Program& p);
void FaultyChipScreen(Program& p);
void FailureReport(Program& p);
uint16_t QueryFailAddress(Program& p);
void ClearProgressField(Program& p);

}  // namespace trimlex
