#pragma once
// The serial numbers' counters in the bench's production log (the embedded database file). A
// number is reserved in a transaction of its own, written to disk, before its chip is
// programmed, and settled when the chip's result is known: used by a chip that passed, burnt,
// or free for the next chip. A number still reserved by a process that is gone (a crash, a kill,
// a power cut) is burnt when the log next sees it, since its chip may hold it. So no two chips
// are ever handed one number, however many programs share the file.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/sqlite_store.h"

namespace trimlex::prodlog {

// The largest serial number the log keeps: its numbers are BIGINT.
inline constexpr uint64_t kLargestSerial = std::numeric_limits<int64_t>::max();

enum class SerialState { Reserved, Used, Burnt, Free };

// A scheme's counter: its name, the scheme as written, and where its numbers come from.
struct SerialCounter {
  std::string Name;
  std::string Text;
  uint64_t First = 0;                 // the scheme's first number
  uint64_t Step = 1;                  // and the step from one to the next
  std::optional<uint64_t> Last;       // none: numbers until they no longer fit
  uint64_t Largest = kLargestSerial;  // the largest number the scheme's form and length hold
  std::string Server;  // the floor's server whose blocks feed it; empty: the log's own counter
};

struct Reservation {
  // NoBlock: a counter fed by a server whose blocks in this log are used up. Elsewhere: the
  // counter of that name lives in another place (`Problem` names it: the URI of its server, or
  // empty for the log's own counter).
  enum Kind { Taken, RanOut, TooLarge, NoBlock, Elsewhere, Fault } Result = Fault;
  uint64_t Number = 0;  // the number taken, or the one that does not fit
  int64_t Left = 0;     // a counter fed by a server: the numbers its blocks here hold still
  std::string Problem;  // the database's words for a fault
};

// One scheme as `log serials` lists it.
struct SerialTally {
  std::string Name, Scheme;
  std::optional<uint64_t> Next;  // none once the numbers ran out (or the blocks here)
  int64_t Used = 0, Burnt = 0, Reserved = 0, Free = 0;
  std::string Server;  // the server whose blocks feed it; empty for the log's own counter
  int64_t Ahead = 0;   // numbers its blocks here hold still
};

class SerialLog {
 public:
  // The log in the file `path`, made with its folder and tables when missing, brought up to this
  // program's schema; nothing, with `problem` saying why, when it cannot be opened or is newer.
  static std::unique_ptr<SerialLog> Open(const std::string& path, std::string& problem);
  SerialLog(const SerialLog&) = delete;
  SerialLog& operator=(const SerialLog&) = delete;

  // The next number of the counter (its scheme's text is kept when the name is new): with
  // `reuse` a failed chip's number first, else the counter's, or the next of its blocks when a
  // server feeds it. Taken (reserved by this process) when `take`, else only looked at, as the
  // check before any chip work does.
  Reservation Next(const SerialCounter& c, bool reuse, bool take);
  // Settles a reserved number of this process; `operationId` names the chip's record when known.
  bool Settle(const std::string& name, uint64_t number, SerialState state,
              const std::string& operationId, std::string& problem);
  // Every scheme with its counter, after burning the numbers of processes that are gone.
  std::optional<std::vector<SerialTally>> Tallies(std::string& problem);

 private:
  explicit SerialLog(Db db) : db_(std::move(db)) {}
  bool BurnAbandoned(std::string& problem);
  // The next number of the counter's own or of its blocks, in `r`; false on a fault.
  bool NextOwn(const SerialCounter& c, bool take, Reservation& r);
  bool NextOfBlocks(const SerialCounter& c, bool take, Reservation& r);
  bool CountLeft(const SerialCounter& c, Reservation& r);

  Db db_;
};

// This process as a holder of reserved numbers: host, boot, process id and start time.
std::string ThisHolder();
// True when the holder `holder` is a process on this host that still runs.
bool HolderAlive(const std::string& holder);

}  // namespace trimlex::prodlog
