#pragma once
// What the programmer's replies call for: the link status they set, and what the front end is
// told of them (the empty-socket and faulty-chip notices, the failing address).

#include <cstdint>
#include <string>
#include <string_view>

namespace trimlex {

struct OpContext;

// The chip command " NORVANE " + FirmwareName of the current device + PackageSuffix + verb, and
// the same with a given device name (the two exchanges that do not use FirmwareName).
std::string DeviceCommand(const OpContext& c, std::string_view verb);
std::string DeviceCommandFor(const OpContext& c, std::string_view deviceName,
                             std::string_view verb);
// Sends a chip command; a restart announced in what it dropped first is kept in ResetSeen for
// the main loop.
void SendChipCommand(const OpContext& c, std::string_view command, bool& ok);
// With ClearResultFirst, a single programmer that may hold a result is greeted again.
void ClearLastResult(const OpContext& c);
// The wait for the reply of a command that takes time: 10 x EraseWaitUnits polls at most.
void WaitForReply(const OpContext& c);
// The result panel reset, then the status of the operation into the link status; outside the
// automatic sequence and gang mode an empty socket or a faulty chip is noticed on its own.
void CollectStatus(const OpContext& c);
// The greeting: the programmer present (LinkState Ready) or not, in gang mode or not.
void TermReadyHandshake(const OpContext& c);
// A restart announced on the line: the notes beside the panel go, the programmer is greeted
// again and its result shown. True when it was announced.
bool WatchForReset(const OpContext& c);
// The words of a READ DEV line that is no record, into the link status.
void TransferLineCheck(const OpContext& c, std::string_view line);
void QueryFirmware(const OpContext& c);
// The notices of an empty socket and of a faulty chip; the note beside the panel stays.
void EmptySocketNotice(const OpContext& c);
void FaultyChipNotice(const OpContext& c);
// After a failure: SECURED, CHIP FAULT or the failing address that the programmer holds.
void FailureReport(const OpContext& c);
uint16_t QueryFailAddress(const OpContext& c);

}  // namespace trimlex
