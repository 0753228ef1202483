/*
 * Wraps one connection to the floor's PostgreSQL server: it brings the schema up to date, stores
 * records and status rows, hands out blocks of serial numbers and reads tables back. Connect and
 * ConnectForReading both go through Open; the first then migrates the schema, the second refuses a
 * log of another version. Statements run through Exec, Query or Select, which turn a failure into
 * one line in `problem`. Work of several steps runs between BEGIN and EndTransaction, so it is
 * kept whole or not at all. Rows pages through a table, and BeginReading and EndReading around the
 * calls give the pages one snapshot.
 */
#include "log/floor_server.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>

#include "log/log_time.h"
#include "log/schema.h"
#include "log/status_rows.h"

namespace trimlex::prodlog {

namespace {

// The key of the server-wide lock under which one bench at a time makes or migrates the schema.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7310382117)";
// Rows of one INSERT: well under the protocol's 65,535 parameters for either table.
constexpr size_t kRowsPerInsert = 1000;

// The library's messages run over several lines ("...failed: ...\n\tIs the server running...").
std::string OneLine(const char* message) {
  std::string line;
  // A run of blanks becomes one space and leading blanks vanish, as nothing is in `line` yet:
  // "failed:\n\tIs it up?\n" ends as "failed: Is it up?". A null message skips the loop and gets
  // the fallback text.
  for (const char* c = message; c != nullptr && *c != '\0'; ++c) {
    const bool blank = *c == '\n' || *c == '\t' || *c == '\r' || *c == ' ';
    if (!blank)
      line += *c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  }
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line.empty() ? "the log server gave no reason" : line;
}

// The names in array order, such as "id, bench". The same arrays order the values of a FloorRow,
// so position in the list and position in the row have to agree.
std::string Join(const auto& columns) {
  std::string list;
  for (std::string_view c : columns)
    list += (list.empty() ? "" : ", ") + std::string(c);
  return list;
}

// The server's notices (a warning that it ends the connection as it shuts down, a notice of a
// statement) are dropped: the library would print them on standard error as lines of its own,
// and what they announce reaches the program as the fault of its next statement, which the
// sender says in its own one line.
extern "C" void DropNotice(void*, const char*) {}

// Why a log of schema `version` (0: no tables, -1: no version row) is not read.
std::string UnreadableVersion(int version) {
  // The caller has ruled out an equal version before this: what is neither missing nor newer is
  // reported as older.
  if (version == 0) return "the log server holds no production log (it has no tables)";
  if (version < 0) return "the log server's schema version is missing";
  const std::string of =
      "the log server holds a production log of schema version " + std::to_string(version);
  const std::string ours = " than this program's " + std::to_string(kSchemaVersion);
  if (version > kSchemaVersion) return of + ", newer" + ours + ": read it with a newer trimlex9";
  return of + ", older" + ours + ": a bench of this trimlex9 brings it up to date when it sends";
}

}  // namespace

std::unique_ptr<FloorServer> FloorServer::Connect(const std::string& uri, std::string& problem) {
  std::unique_ptr<FloorServer> server = Open(uri, problem);
  // When the schema cannot be taken, leaving here destroys `server`, which closes the connection.
  if (!server || !server->TakeSchema(problem)) return nullptr;
  return server;
}

std::unique_ptr<FloorServer> FloorServer::ConnectForReading(const std::string& uri,
                                                            std::string& problem) {
  std::unique_ptr<FloorServer> server = Open(uri, problem);
  // Set for the whole session, so statements sent outside an explicit transaction are read-only
  // too.
  if (!server || !server->Exec("SET default_transaction_read_only = on", problem)) return nullptr;
  const std::optional<int> version = server->SchemaVersion(problem);
  if (!version) return nullptr;
  // A reader cannot migrate, so only the exact version passes; an older log is refused just as a
  // newer one is.
  if (*version == kSchemaVersion) return server;
  problem = UnreadableVersion(*version);
  return nullptr;
}

std::unique_ptr<FloorServer> FloorServer::Open(const std::string& uri, std::string& problem) {
  const PqApi* loaded = LoadPq(problem);
  if (loaded == nullptr) return nullptr;
  const PqApi& pq = *loaded;
  // Ours come before the URI, so that the URI (or its service entry) may set them otherwise.
  const std::string connectTimeout = std::to_string(kConnectTimeoutS);
  // Keys and values pair up by position and both end in a null. With these figures a silent peer
  // is given up after about 5 + 2 * 2 = 9 seconds of idle connection, and sent data may stay
  // unacknowledged for 10 seconds.
  const char* keys[] = {"connect_timeout",           "keepalives",       "keepalives_idle",
                        "keepalives_interval",       "keepalives_count", "tcp_user_timeout",
                        "fallback_application_name", "dbname",           nullptr};
  const char* values[] = {
      connectTimeout.c_str(), "1", "5", "2", "2", "10000", "trimlex9", uri.c_str(), nullptr};
  // The last argument has the library expand `dbname` as a connection string, which is how a whole
  // URI fits in that slot.
  PGconn* conn = pq.ConnectdbParams(keys, values, 1);
  // Null means only that no connection object could be allocated. A refused or failed connection
  // still returns an object, which holds the reason and has to be finished.
  if (conn == nullptr) {
    problem = "the log server cannot be reached: out of memory";
    return nullptr;
  }
  // Owned before the status is looked at, so that each return below closes the connection through
  // the destructor.
  std::unique_ptr<FloorServer> server(new FloorServer(pq, conn));
  pq.SetNoticeProcessor(conn, DropNotice, nullptr);
  if (pq.Status(conn) != CONNECTION_OK) {
    problem = OneLine(pq.ErrorMessage(conn));
    return nullptr;
  }
  // Sent once connected, so it replaces a statement timeout the URI may have set.
  if (!server->Exec("SET statement_timeout = " + std::to_string(kStatementTimeoutMs), problem))
    return nullptr;
  return server;
}

FloorServer::~FloorServer() {
  pq_.Finish(conn_);
}

bool FloorServer::Exec(const std::string& sql, std::string& problem) {
  PGresult* result = pq_.Exec(conn_, sql.c_str());
  const ExecStatusType status = pq_.ResultStatus(result);
  // Both statuses count as success because some statements run here for their effect still return
  // a row, as the SELECT that takes the schema lock does.
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  // The message belongs to the result, so it is copied out before the result is cleared.
  if (!ok) problem = ProblemOf(result);
  pq_.Clear(result);
  return ok;
}

std::optional<std::string> FloorServer::Query(const char* sql, std::string& problem) {
  PGresult* result = pq_.Exec(conn_, sql);
  std::optional<std::string> value;
  // Exactly one row is expected; a null in it would read as an empty string, which the queries
  // used here avoid with IS NOT NULL and coalesce.
  if (pq_.ResultStatus(result) == PGRES_TUPLES_OK && pq_.Ntuples(result) == 1)
    value = pq_.GetValue(result, 0, 0);
  else
    problem = ProblemOf(result);
  pq_.Clear(result);
  return value;
}

std::string FloorServer::ProblemOf(const PGresult* result) const {
  // Without a result there is nothing to ask but the connection, for instance when the library ran
  // out of memory.
  return OneLine(result != nullptr ? pq_.ResultErrorMessage(result) : pq_.ErrorMessage(conn_));
}

// Callers pass the work itself as `ok`: the argument is evaluated first, so the statements have
// run by the time this decides between commit and rollback.
bool FloorServer::EndTransaction(bool ok, std::string& problem) {
  if (ok && Exec("COMMIT", problem)) return true;
  // The rollback's own message is dropped so that `problem` keeps the fault that caused it.
  std::string ignored;
  Exec("ROLLBACK", ignored);
  return false;
}

std::optional<std::vector<FloorRow>> FloorServer::Select(const std::string& sql,
                                                         const std::vector<const char*>& values,
                                                         std::string& problem) {
  // With no types given the server infers each parameter's type from the statement; values and
  // results travel as text, and a null pointer in `values` is an SQL NULL.
  PGresult* result = pq_.ExecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
  const ExecStatusType status = pq_.ResultStatus(result);
  std::optional<std::vector<FloorRow>> rows;
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
    // Set even when no row comes back: an INSERT yields an empty list, while an absent list means
    // failure.
    rows.emplace();
    for (int r = 0; r < pq_.Ntuples(result); ++r) {
      FloorRow row;
      // The library returns an empty string for NULL as well, so only the null test keeps the two
      // apart.
      for (int c = 0; c < pq_.Nfields(result); ++c)
        row.push_back(pq_.GetIsNull(result, r, c)
                          ? std::nullopt
                          : std::optional<std::string>(pq_.GetValue(result, r, c)));
      rows->push_back(std::move(row));
    }
  } else {
    problem = ProblemOf(result);
  }
  pq_.Clear(result);
  return rows;
}

std::optional<std::vector<FloorRow>> FloorServer::Select(const char* sql,
                                                         const std::vector<std::string>& params,
                                                         std::string& problem) {
  // Pointers into the caller's strings, which live until the statement has ended. This overload
  // cannot pass a NULL.
  std::vector<const char*> values;
  for (const std::string& p : params)
    values.push_back(p.c_str());
  return Select(std::string(sql), values, problem);
}

bool FloorServer::TakeSchema(std::string& problem) {
  // All migrations share one transaction, so one that fails leaves the server's schema as it was.
  return Exec("BEGIN", problem) && EndTransaction(MigrateInside(problem), problem);
}

std::optional<int> FloorServer::SchemaVersion(std::string& problem) {
  // to_regclass gives NULL for an unknown table where a plain SELECT would fail, and a failed
  // statement would abort the transaction MigrateInside runs in.
  const std::optional<std::string> known =
      Query("SELECT to_regclass('schema_version') IS NOT NULL", problem);
  if (!known) return std::nullopt;
  if (*known != "t") return 0;
  // A table without rows has a null maximum, read as -1, which callers report as a missing
  // version.
  const std::optional<std::string> text =
      Query("SELECT coalesce(max(version), -1) FROM schema_version", problem);
  if (!text) return std::nullopt;
  return std::stoi(*text);
}

bool FloorServer::MigrateInside(std::string& problem) {
  // Taken before the version is read: a second bench waits here, then finds the version the first
  // one committed and has nothing to run. The lock goes with the transaction, by commit or
  // rollback.
  if (!Exec(kSchemaLock, problem)) return false;
  const std::optional<int> version = SchemaVersion(problem);
  if (!version) return false;
  if (*version < 0) {
    problem = "the log server's schema version is missing";
    return false;
  }
  if (*version > kSchemaVersion) {
    problem = "the log server holds a production log of schema version " +
              std::to_string(*version) + ", newer than this program's " +
              std::to_string(kSchemaVersion) + ": send to it with a newer trimlex9";
    return false;
  }
  // Entry v leads from version v to v + 1: a log at version 2 with a program at 4 runs entries 2
  // and 3, and an empty server starts at entry 0.
  for (int v = *version; v < kSchemaVersion; ++v)
    if (!Exec(std::string(kMigrations[v]), problem)) return false;
  return *version == kSchemaVersion ||
         Exec("UPDATE schema_version SET version = " + std::to_string(kSchemaVersion), problem);
}

// `table` carries its column list, and each row needs at least `columns` values in that order.
// Names become part of the statement's text; values are bound.
bool FloorServer::Insert(std::string_view table, const std::string& conflict, size_t columns,
                         const std::vector<FloorRow>& rows, std::string& problem) {
  // 2,500 rows go as 1,000, 1,000 and 500, each a statement of its own, so only the caller's
  // transaction makes them one. Without rows nothing is sent and the result is true.
  for (size_t from = 0; from < rows.size(); from += kRowsPerInsert) {
    const size_t to = std::min(rows.size(), from + kRowsPerInsert);
    std::string sql = "INSERT INTO " + std::string(table) + " VALUES ";
    std::vector<const char*> values;
    for (size_t r = from; r < to; ++r) {
      sql += r == from ? "(" : ", (";
      for (size_t c = 0; c < columns; ++c) {
        // Numbering runs on across rows: with four columns the second row starts at $5.
        sql += (c == 0 ? "$" : ", $") + std::to_string(values.size() + 1);
        values.push_back(rows[r][c] ? rows[r][c]->c_str() : nullptr);
      }
      sql += ")";
    }
    sql += " ON CONFLICT " + conflict;
    if (!Select(sql, values, problem)) return false;
  }
  return true;
}

bool FloorServer::Store(const FloorBatch& batch, std::string& problem) {
  static const std::string operations = "operations (" + Join(kOperationColumns) + ")";
  static const std::string steps = "steps (" + Join(kStepColumns) + ")";
  // A batch may arrive again when its confirmation was lost. Rows already there are skipped
  // without an error, so the repeat succeeds and the first copy stays. Records and their steps
  // commit together.
  return Exec("BEGIN", problem) &&
         EndTransaction(Insert(operations, "(id) DO NOTHING", kOperationColumns.size(),
                               batch.Operations, problem) &&
                            Insert(steps, "(operation_id, seq) DO NOTHING", kStepColumns.size(),
                                   batch.Steps, problem),
                        problem);
}

bool FloorServer::StoreStatus(const std::vector<FloorRow>& rows, std::string& problem) {
  // `excluded` is the row being offered. With 5000 stored, a row of 4000 changes nothing and still
  // succeeds, while one of 5000 or later replaces it, so a late or repeated send cannot set a tile
  // back.
  static const std::string upsert = [] {
    std::string set;
    for (std::string_view c : kStatusColumns)
      if (c != "bench" && c != "slot")
        set += (set.empty() ? "" : ", ") + std::string(c) + " = excluded." + std::string(c);
    return "(bench, slot) DO UPDATE SET " + set +
           " WHERE bench_status.updated_ms <= excluded.updated_ms";
  }();
  static const std::string table = "bench_status (" + Join(kStatusColumns) + ")";
  if (rows.empty()) return true;
  if (!Exec("BEGIN", problem)) return false;
  bool ok = true;
  // One statement per row: a multi-row upsert may not touch one key twice.
  for (const FloorRow& row : rows)
    ok = ok && Insert(table, upsert, kStatusColumns.size(), {row}, problem);
  return EndTransaction(ok, problem);
}

std::optional<std::vector<FloorRow>> FloorServer::Read(const std::string& sql,
                                                       const std::vector<std::string>& params,
                                                       std::string& problem) {
  return Select(sql.c_str(), params, problem);
}

// Needs an open transaction, since the row lock below lasts only that long. True for a block taken
// and for a counter that ran out; false only for a fault, which the caller rolls back.
bool FloorServer::TakeBlockInside(const BlockRequest& q, BlockAnswer& a) {
  // The first ask under a name creates its counter; later ones leave the stored scheme and number
  // as they are.
  if (!Select("INSERT INTO serial_schemes (name, scheme, next_number) VALUES ($1, $2, $3) "
              "ON CONFLICT (name) DO NOTHING",
              {q.Name, q.Scheme, std::to_string(q.First)}, a.Problem))
    return false;
  // The counter's row stays locked to this transaction until it ends: the next bench's ask
  // waits for it and reads the counter this one leaves.
  const auto counter = Select("SELECT next_number FROM serial_schemes WHERE name = $1 FOR UPDATE",
                              {q.Name}, a.Problem);
  // A failed query has already filled the problem; only a missing row or a null number needs a
  // text here.
  if (!counter || counter->size() != 1 || !counter->front()[0]) {
    if (counter) a.Problem = "the log server has no counter " + q.Name;
    return false;
  }
  const int64_t next = std::stoll(*counter->front()[0]);
  // A negative counter is the mark, stored below, that the next number would not fit in 64 bits.
  if (next < 0 || next > q.Highest || q.Step < 1 || q.Count < 1) {
    a.Result = BlockAnswer::RanOut;
    a.Next = next;
    return true;
  }
  // The block is cut short at the highest number. With next 100, step 10, count 5 and highest 125,
  // `more` is min(4, 2) = 2, so the block runs from 100 to 120 and leaves 130, at which the next
  // ask finds the counter run out.
  const int64_t more = std::min(q.Count - 1, (q.Highest - next) / q.Step);
  const int64_t last = next + more * q.Step;
  // Compared by subtraction, because adding first could itself overflow.
  const int64_t after = last > std::numeric_limits<int64_t>::max() - q.Step ? -1 : last + q.Step;
  // The counter's move and the block's record commit together, so no number leaves the counter
  // without a row saying who holds it. $2 appears twice in the INSERT: a new block's own next
  // number is its first.
  if (!Select("UPDATE serial_schemes SET next_number = $2 WHERE name = $1",
              {q.Name, std::to_string(after)}, a.Problem) ||
      !Select("INSERT INTO serial_blocks (server, name, first_number, last_number, step, "
              "next_number, bench, holder, taken_utc) VALUES ('', $1, $2, $3, $4, $2, $5, $6, $7)",
              {q.Name, std::to_string(next), std::to_string(last), std::to_string(q.Step), q.Bench,
               q.Holder, UtcText(std::time(nullptr))},
              a.Problem))
    return false;
  a = {BlockAnswer::Taken, next, last, after, ""};
  return true;
}

BlockAnswer FloorServer::TakeSerialBlock(const BlockRequest& request) {
  BlockAnswer answer;
  if (!Exec("BEGIN", answer.Problem)) return answer;
  // A commit that fails turns an answer already marked Taken into a fault, so the caller does not
  // use numbers whose block is not known to be stored.
  if (!EndTransaction(TakeBlockInside(request, answer), answer.Problem))
    answer.Result = BlockAnswer::Fault;
  return answer;
}

std::optional<std::vector<ServerCounter>> FloorServer::SerialCounters(std::string& problem) {
  // One snapshot for both queries: a block taken between them would otherwise show beside a
  // counter that has not moved.
  if (!BeginReading(problem)) return std::nullopt;
  const auto counters =
      Select("SELECT name, scheme, next_number FROM serial_schemes ORDER BY name", {}, problem);
  const auto blocks = counters ? Select(
                                     "SELECT name, bench, first_number, last_number, step, "
                                     "taken_utc FROM serial_blocks WHERE server = '' "
                                     "ORDER BY name, first_number",
                                     {}, problem)
                               : std::nullopt;
  std::string ignored;
  // `blocks` is also absent when the counters could not be read, so this one test covers both
  // queries.
  if (!blocks || !EndReading(problem)) {
    Exec("ROLLBACK", ignored);
    return std::nullopt;
  }
  std::vector<ServerCounter> all;
  for (const FloorRow& c : *counters)
    all.push_back({c[0].value_or(""), c[1].value_or(""), std::stoll(c[2].value_or("-1")), {}});
  // Blocks come sorted by first number and keep that order under their counter; one whose name has
  // no counter is left out.
  for (const FloorRow& b : *blocks) {
    const auto of = std::find_if(all.begin(), all.end(),
                                 [&](const ServerCounter& c) { return c.Name == b[0]; });
    if (of != all.end())
      of->Blocks.push_back({b[1].value_or(""), b[5].value_or(""), std::stoll(b[2].value_or("0")),
                            std::stoll(b[3].value_or("0")), std::stoll(b[4].value_or("1"))});
  }
  return all;
}

bool FloorServer::BeginReading(std::string& problem) {
  return Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", problem);
}

bool FloorServer::EndReading(std::string& problem) {
  return Exec("COMMIT", problem);
}

// Pages by key: null `after` starts at the beginning, and passing a page's last row continues
// behind it. That row must have its key columns first and not null, as they are read unchecked.
bool FloorServer::Rows(std::string_view table, const FloorRow* after, size_t limit,
                       std::vector<FloorRow>& rows, std::string& problem) {
  // Any name but "steps" is read with the columns and key of operations.
  const bool steps = table == "steps";
  const std::string columns = steps ? Join(kStepColumns) : Join(kOperationColumns);
  const std::string key = steps ? "(operation_id, seq)" : "id";
  std::vector<const char*> values;
  std::string sql = "SELECT " + columns + " FROM " + std::string(table);
  if (after != nullptr) {
    // Pairs compare left to right: after (a, 2) come (a, 3) and then (b, 1), so a page may end in
    // the middle of a record's steps.
    sql += steps ? " WHERE (operation_id, seq) > ($1, $2::integer)" : " WHERE id > $1";
    values.push_back((*after)[0]->c_str());
    if (steps) values.push_back((*after)[1]->c_str());
  }
  // Sorted by the same key the condition compares, or pages would skip or repeat rows.
  sql += " ORDER BY " + key + " LIMIT " + std::to_string(limit);
  std::optional<std::vector<FloorRow>> got = Select(sql, values, problem);
  // A failure empties `rows`, so no earlier page is taken for this one. Moving the list out leaves
  // `got` set, and the return still tells success.
  rows = got ? std::move(*got) : std::vector<FloorRow>{};
  return got.has_value();
}

}  // namespace trimlex::prodlog
