#pragma once
// Hands-free: waiting for a chip to be put into the socket and for it to be taken out, by the
// look into the socket that changes nothing on the chip (ops/socket_probe.h, READ DEV stopped
// after its first line).
//
// The socket is looked into once per poll period (kPresencePollMs, so at most one exchange a
// second while a wait lasts); every pause goes through the Pauses given, so a test runs the
// waits in virtual time. A chip counts as put in only when two looks in a row find one (a chip
// being pressed into a powered socket may touch for a moment), and as taken out only when two
// looks in a row find the socket empty (a chip being pulled out may lose its contacts before
// it leaves, and would otherwise be taken for the next chip). A faulty or secured chip is a chip
// in the socket: the operation that follows tells what is wrong with it. A look that gets no
// answer counts for neither.
//
// A look that gets no answer is followed by a greeting; when the programmer does not answer
// that either, the line is taken as lost (the adaptor unplugged, the programmer switched off)
// and, every poll period and without giving up, `reopen` is called (the caller closes the line
// and opens it again by its path) and the programmer greeted again, until it answers or the
// wait is stopped. Looks before the line was lost do not count towards the two after it.
//
// `stop` is asked between every two pauses of at most kStopPollMs, so the operator's q or a
// signal ends a wait at once.
//
//   if (std::string why = HandsFreeRefusal(op); !why.empty()) refuse the command with `why`;
//   for (;;) {
//     if (WaitForChipIn(op, pauses, stop, reopen) == PresenceEnd::Stopped) break;
//     ... the chip's operation ...
//     if (WaitForChipOut(op, pauses, stop, reopen) == PresenceEnd::Stopped) break;
//   }

#include <functional>
#include <string>

namespace trimlex {

class Pauses;
struct DeviceEntry;
struct LinkStatus;
struct OpContext;

inline constexpr int kPresencePollMs = 1000;  // from one look into the socket to the next
inline constexpr int kStopPollMs = 50;        // the longest pause before `stop` is asked again

// How a wait ended.
enum class PresenceEnd {
  ChipIn,   // a chip was put in (or was in when the wait began)
  ChipOut,  // the socket is empty
  Stopped,  // `stop` said so
};

// What happened to the line during a wait, for a front end to show.
enum class PresenceLine {
  Lost,  // the programmer stopped answering: the line is being reopened
  Back,  // it answers again after a reopen
};

struct PresenceHooks {
  std::function<bool()> Stop;    // true: the wait ends now
  std::function<bool()> Reopen;  // closes the line and opens it by its path; true when it opened
  std::function<void(PresenceLine)> Line = {};  // told when the line is lost and back; optional
};

// Why hands-free cannot work with this programmer and device; empty when it can. A gang
// programmer looks into socket 1 only; firmware older than the device's needs refuses the
// device's commands, READ DEV among them, so its answer cannot tell an empty socket from a
// chip. `link` is the status after the greeting and the firmware query.
std::string HandsFreeRefusal(const LinkStatus& link, const DeviceEntry& entry);
std::string HandsFreeRefusal(const OpContext& c);

// Waits until a chip is in the socket (ChipIn) or the wait is stopped. The programmer has been
// greeted; a wait that greeted it again (after a look that got no answer) leaves the link
// status as that greeting did.
PresenceEnd WaitForChipIn(const OpContext& c, Pauses& pauses, const PresenceHooks& hooks);
// Waits until the socket is empty (ChipOut) or the wait is stopped.
PresenceEnd WaitForChipOut(const OpContext& c, Pauses& pauses, const PresenceHooks& hooks);

// "chip inserted", "chip removed", "stopped": the words of an event line.
const char* PresenceEndName(PresenceEnd end);

}  // namespace trimlex
