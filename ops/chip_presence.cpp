#include "ops/chip_presence.h"

#include <algorithm>
#include <string_view>

#include "devices/device_table.h"
#include "host/pauses.h"
#include "link/link_status.h"
#include "ops/chip_status.h"
#include "ops/op_context.h"
#include "ops/socket_probe.h"

namespace trimlex {

namespace {

// What one look into the socket found.
enum class Look { In, Out, Unanswered };

Look LookInto(const OpContext& c) {
  switch (ProbeSocket(c)) {
    case SocketState::Chip:
    case SocketState::Faulty:
    case SocketState::Secured:
      return Look::In;
    case SocketState::Empty:
      return Look::Out;
    case SocketState::Unknown:
      break;
  }
  return Look::Unanswered;
}

// The greeting; true when the programmer answered it.
bool Answers(const OpContext& c) {
  TermReadyHandshake(c);
  return c.Link.ProgrammerPresent;
}

bool Stopped(const PresenceHooks& hooks) {
  return hooks.Stop && hooks.Stop();
}

// One poll period, in pauses of at most kStopPollMs; true when `stop` ended it.
bool PollPeriodStopped(Pauses& pauses, const PresenceHooks& hooks) {
  for (int left = kPresencePollMs; left > 0; left -= kStopPollMs) {
    if (Stopped(hooks)) return true;
    pauses.DelayMs(std::min(left, kStopPollMs));
  }
  return false;
}

void Tell(const PresenceHooks& hooks, PresenceLine what) {
  if (hooks.Line) hooks.Line(what);
}

// Each poll period takes one exchange: a look into the socket; after a look that got no
// answer, a greeting; once the greeting got none either, a reopen of the line and a greeting.
PresenceEnd WaitFor(Look wanted, PresenceEnd end, const OpContext& c, Pauses& pauses,
                    const PresenceHooks& hooks) {
  enum class Step { Look, Greet, Reopen } step = Step::Look;
  int inARow = 0;
  for (;;) {
    if (Stopped(hooks)) return PresenceEnd::Stopped;
    switch (step) {
      case Step::Look: {
        const Look look = LookInto(c);
        inARow = look == wanted ? inARow + 1 : 0;
        if (inARow == 2) return end;
        if (look == Look::Unanswered) step = Step::Greet;
        break;
      }
      case Step::Greet:
        step = Answers(c) ? Step::Look : Step::Reopen;
        if (step == Step::Reopen) Tell(hooks, PresenceLine::Lost);
        break;
      case Step::Reopen:
        if (hooks.Reopen && hooks.Reopen() && Answers(c)) {
          step = Step::Look;
          Tell(hooks, PresenceLine::Back);
        }
        break;
    }
    if (PollPeriodStopped(pauses, hooks)) return PresenceEnd::Stopped;
  }
}

// The device's name without the blank some names keep.
std::string_view TrimmedName(const DeviceEntry& entry) {
  std::string_view name = entry.DisplayName;
  while (name.ends_with(' '))
    name.remove_suffix(1);
  return name;
}

}  // namespace

std::string HandsFreeRefusal(const LinkStatus& link, const DeviceEntry& entry) {
  if (link.GangMode) return "a gang programmer looks into socket 1 only: no --hands-free";
  if (link.FirmwareRevision < entry.MinFirmwareRevision)
    return "firmware " + link.FirmwareRevision + " cannot look into the socket of " +
           std::string(TrimmedName(entry)) + ": no --hands-free";
  return "";
}

std::string HandsFreeRefusal(const OpContext& c) {
  return HandsFreeRefusal(c.Link, c.Entry);
}

PresenceEnd WaitForChipIn(const OpContext& c, Pauses& pauses, const PresenceHooks& hooks) {
  return WaitFor(Look::In, PresenceEnd::ChipIn, c, pauses, hooks);
}

PresenceEnd WaitForChipOut(const OpContext& c, Pauses& pauses, const PresenceHooks& hooks) {
  return WaitFor(Look::Out, PresenceEnd::ChipOut, c, pauses, hooks);
}

const char* PresenceEndName(PresenceEnd end) {
  switch (end) {
    case PresenceEnd::ChipIn:
      return "chip inserted";
    case PresenceEnd::ChipOut:
      return "chip removed";
    case PresenceEnd::Stopped:
      break;
  }
  return "stopped";
}

}  // namespace trimlex
