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
// Sends the command that starts a chip operation. Only what comes after it answers it: bytes
// left from an earlier exchange (a reply that came after its wait was over) are dropped first,
// until the line is quiet, and a restart announced among them is kept in ResetSeen for the main
// loop.
void SendChipCommand(Program& p, std::string_view command, bool& ok);
void TransferLineCheck(Program& p, std::string_view line);
void QueryFirmware(Program& p);
void FirmwareTooOldScreen(Program& p);
void EmptySocketScreen(Program& p);
void FaultyChipScreen(Program& p);
void FailureReport(Program& p);
uint16_t QueryFailAddress(Program& p);
void ClearProgressField(Program& p);

}  // namespace trimlex
