#pragma once
// One connection to the database server of the floor's production log, through the client
// library loaded at first use. Every wait is bounded: the connection attempt, each statement,
// and a peer that stops answering (TCP keepalives and a user time-out).

#include <memory>
#include <optional>
#include <string>

#include "log/floor_batch.h"
#include "log/pq_api.h"

namespace trimlex::prodlog {

// The bounds of a connection attempt and of one statement.
inline constexpr int kConnectTimeoutS = 5;
inline constexpr int kStatementTimeoutMs = 10000;

class FloorServer {
 public:
  // Connects to the server the URI names and takes its log up to this program's schema (made
  // on first use; a newer one is refused). Nothing, with a one-line `problem`, when it cannot.
  static std::unique_ptr<FloorServer> Connect(const PqApi& pq, const std::string& uri,
                                              std::string& problem);
  ~FloorServer();
  FloorServer(const FloorServer&) = delete;
  FloorServer& operator=(const FloorServer&) = delete;

  // Stores the batch in one transaction; a record the server holds already is left as it is.
  // True once the server has committed it.
  bool Store(const FloorBatch& batch, std::string& problem);

  // Reading the whole log: one snapshot of the server's log from Begin to End, and the rows of
  // a table in key order after the key of the last row `from` gave (nothing: from the start).
  bool BeginReading(std::string& problem);
  bool EndReading(std::string& problem);
  bool Rows(std::string_view table, const FloorRow* after, size_t limit,
            std::vector<FloorRow>& rows, std::string& problem);

 private:
  FloorServer(const PqApi& pq, PGconn* conn) : pq_(pq), conn_(conn) {}
  bool Exec(const std::string& sql, std::string& problem);
  // The one value of a query's one row.
  std::optional<std::string> Query(const char* sql, std::string& problem);
  bool TakeSchema(std::string& problem);
  bool MigrateInside(std::string& problem);
  bool Insert(std::string_view table, const std::string& conflict, size_t columns,
              const std::vector<FloorRow>& rows, std::string& problem);

  const PqApi& pq_;
  PGconn* conn_;
};

}  // namespace trimlex::prodlog
