#pragma once
// One connection to the database server of the floor's production log, through the client
// library loaded at first use. Every wait is bounded: the connection attempt, each statement,
// and a peer that stops answering (TCP keepalives and a user time-out).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/floor_batch.h"
#include "log/pq_api.h"

namespace trimlex::prodlog {

// A bench's ask for a block of a serial counter's numbers.
struct BlockRequest {
  std::string Name;    // the counter
  std::string Scheme;  // its scheme as written, kept when the counter is new
  std::string Bench;   // the bench it is handed to
  std::string Holder;  // the process that takes it
  int64_t First = 0;   // a new counter's first number
  int64_t Step = 1;
  int64_t Count = 1;    // numbers in the block at most
  int64_t Highest = 0;  // no number of the block is larger
};

struct BlockAnswer {
  enum Kind { Taken, RanOut, Fault } Result = Fault;
  int64_t First = 0, Last = 0;  // the block taken: First, First + Step, ... up to Last
  int64_t Next = -1;            // the counter's next number when it ran out; -1 when none
  std::string Problem;          // a fault's reason, one line
};

// A serial counter of the server and the blocks it has handed out, oldest first.
struct ServerCounter {
  struct Block {
    std::string Bench, TakenUtc;
    int64_t First = 0, Last = 0, Step = 1;
  };
  std::string Name, Scheme;
  int64_t Next = -1;  // -1 once its numbers ran out
  std::vector<Block> Blocks;
};

// A holder's places of a production lot, as it asks the server to hold them: its figures, the
// places it wants in all (given as far as the lot has them; never fewer than its chips counted
// and at work).
struct LotPlacesAsk {
  std::string JobSha256, Job, Lot;
  int64_t Count = 0;  // the chips the lot holds
  std::string Bench, Holder;
  int64_t Places = 0, Done = 0, AtWork = 0;
  // The bench's chips of the lot counted before places were kept: its row "earlier runs" is
  // made once with them. -1: none is made.
  int64_t Earlier = -1;
};

struct LotPlacesAnswer {
  bool Given = false;           // false on a fault
  int64_t Places = 0;           // the holder's places now
  int64_t Taken = 0, Done = 0;  // the lot's places held by every holder, and its chips counted
  std::string Problem;          // a fault's reason, one line
};

// The bounds of a connection attempt and of one statement.
inline constexpr int kConnectTimeoutS = 5;
inline constexpr int kStatementTimeoutMs = 10000;

class FloorServer {
 public:
  // Connects to the server the URI names, the client library loaded first when it is not yet,
  // and takes its log up to this program's schema (made on first use; a newer one is refused).
  // Nothing, with a one-line `problem`, when it cannot.
  static std::unique_ptr<FloorServer> Connect(const std::string& uri, std::string& problem);
  // Connects for reading only: every transaction of the connection is read-only, and nothing is
  // made or migrated. Nothing, with a one-line `problem`, when the server holds no production
  // log (no tables) or one of another schema version than this program's.
  static std::unique_ptr<FloorServer> ConnectForReading(const std::string& uri,
                                                        std::string& problem);
  ~FloorServer();
  FloorServer(const FloorServer&) = delete;
  FloorServer& operator=(const FloorServer&) = delete;

  // Stores the batch in one transaction; a record the server holds already is left as it is.
  // True once the server has committed it.
  bool Store(const FloorBatch& batch, std::string& problem);
  // Stores status rows (kStatusColumns) in one transaction; of a bench and slot the row of the
  // latest `updated_ms` wins, whatever order they come in.
  bool StoreStatus(const std::vector<FloorRow>& rows, std::string& problem);
  // The rows of a query with text parameters ($1, $2...), for the floor page's reading.
  std::optional<std::vector<FloorRow>> Read(const std::string& sql,
                                            const std::vector<std::string>& params,
                                            std::string& problem);

  // Hands the next numbers of a counter to a bench, in one transaction: the counter moves on
  // past them and the block is noted with the bench's name. A counter that is new starts at
  // the request's first number.
  BlockAnswer TakeSerialBlock(const BlockRequest& request);
  // Sets a holder's places of a lot in one transaction, the lot's holders one at a time, so
  // that all of them together never hold more places than the lot's count.
  LotPlacesAnswer HoldLotPlaces(const LotPlacesAsk& ask);
  // Every counter by name, with its blocks.
  std::optional<std::vector<ServerCounter>> SerialCounters(std::string& problem);

  // Reading the whole log: one snapshot of the server's log from Begin to End, and the rows of
  // a table in key order after the key of the last row `from` gave (nothing: from the start).
  bool BeginReading(std::string& problem);
  bool EndReading(std::string& problem);
  bool Rows(std::string_view table, const FloorRow* after, size_t limit,
            std::vector<FloorRow>& rows, std::string& problem);

 private:
  FloorServer(const PqApi& pq, PGconn* conn) : pq_(pq), conn_(conn) {}
  bool Exec(const std::string& sql, std::string& problem);
  // Commits the transaction under way when `ok`, else (or when the commit fails) rolls it back;
  // true when the commit went through.
  bool EndTransaction(bool ok, std::string& problem);
  // The library's reason for a failed statement, on one line.
  std::string ProblemOf(const PGresult* result) const;
  // The one value of a query's one row.
  std::optional<std::string> Query(const char* sql, std::string& problem);
  // The rows of a statement with parameters (a null one is NULL); nothing, with `problem`, on
  // an error.
  std::optional<std::vector<FloorRow>> Select(const std::string& sql,
                                              const std::vector<const char*>& values,
                                              std::string& problem);
  std::optional<std::vector<FloorRow>> Select(const char* sql,
                                              const std::vector<std::string>& params,
                                              std::string& problem);
  // Connects and bounds each statement; nothing more.
  static std::unique_ptr<FloorServer> Open(const std::string& uri, std::string& problem);
  // The schema version of the server's log: 0 when it has no tables, -1 when its version is
  // missing; nothing, with `problem`, when it cannot be asked.
  std::optional<int> SchemaVersion(std::string& problem);
  bool TakeBlockInside(const BlockRequest& request, BlockAnswer& answer);
  bool HoldLotPlacesInside(const LotPlacesAsk& ask, LotPlacesAnswer& answer);
  bool TakeSchema(std::string& problem);
  bool MigrateInside(std::string& problem);
  bool Insert(std::string_view table, const std::string& conflict, size_t columns,
              const std::vector<FloorRow>& rows, std::string& problem);

  const PqApi& pq_;
  PGconn* conn_;
};

}  // namespace trimlex::prodlog
