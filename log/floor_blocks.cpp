#include "log/floor_blocks.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

#include "log/background_thread.h"
#include "log/log_time.h"
#include "log/pq_api.h"
#include "log/sqlite_store.h"

namespace trimlex::prodlog {

namespace {

// How long keeping a block waits for other programs' transactions on the local log.
constexpr int kLocalBusyMs = 10000;

bool Insert(sqlite3* db, const char* sql, const std::vector<std::string>& texts,
            const std::vector<std::pair<int, int64_t>>& numbers, std::string& problem) {
  const StatementHandle s = Prepare(db, sql, problem);
  if (!s) return false;
  for (size_t i = 0; i < texts.size(); ++i)
    Bind(s.get(), static_cast<int>(i) + 1, texts[i]);
  for (const auto& [at, value] : numbers)
    Bind(s.get(), at, value);
  if (sqlite3_step(s.get()) == SQLITE_DONE) return true;
  problem = sqlite3_errmsg(db);
  return false;
}

// Keeps the block `a` of the counter `q.Name` in the local log as fed by `uri`.
bool KeepBlock(const std::string& logPath, const std::string& uri, const BlockRequest& q,
               const BlockAnswer& a, std::string& problem) {
  const Db db = OpenLogDb(logPath, problem);
  if (!db) return false;
  sqlite3_busy_timeout(db.get(), kLocalBusyMs);
  if (!Exec(db.get(), "BEGIN IMMEDIATE", problem)) return false;
  const bool kept =
      Insert(db.get(),
             "INSERT INTO serial_schemes (name, scheme, server, next_number) VALUES "
             "(?1, ?2, ?3, -1) ON CONFLICT (name) DO NOTHING",
             {q.Name, q.Scheme, uri}, {}, problem) &&
      Insert(db.get(),
             "INSERT INTO serial_blocks (server, name, bench, holder, first_number, last_number, "
             "step, next_number, taken_utc) VALUES "
             "(?1, ?2, ?3, ?4, ?6, ?7, ?8, ?6, ?5)",
             {uri, q.Name, q.Bench, q.Holder, UtcText(std::time(nullptr))},
             {{6, a.First}, {7, a.Last}, {8, q.Step}}, problem);
  return EndTransaction(db.get(), kept, problem);
}

}  // namespace

BlockAnswer TakeBlock(const std::string& logPath, const std::string& uri,
                      const BlockRequest& request) {
  BlockAnswer answer;
  const PqApi* pq = LoadPq(answer.Problem);
  if (pq == nullptr) return answer;
  const std::unique_ptr<FloorServer> server = FloorServer::Connect(*pq, uri, answer.Problem);
  if (!server) return answer;
  answer = server->TakeSerialBlock(request);
  if (answer.Result == BlockAnswer::Taken &&
      !KeepBlock(logPath, uri, request, answer, answer.Problem)) {
    answer.Problem = "the block " + std::to_string(answer.First) + " to " +
                     std::to_string(answer.Last) +
                     " from the log server was lost: " + answer.Problem;
    answer.Result = BlockAnswer::Fault;
  }
  return answer;
}

struct BlockTaker::Shared {
  std::mutex Guard;
  std::condition_variable Done;
  bool Ended = true;
  BlockAnswer Answer;
};

BlockTaker::BlockTaker(std::string logPath, std::string uri, BlockRequest request)
    : logPath_(std::move(logPath)),
      uri_(std::move(uri)),
      request_(std::move(request)),
      shared_(std::make_shared<Shared>()) {}

BlockTaker::~BlockTaker() {
  std::unique_lock lock(shared_->Guard);
  const bool ended =
      shared_->Done.wait_for(lock, std::chrono::seconds(1), [&] { return shared_->Ended; });
  lock.unlock();
  JoinOrLeave(thread_, ended);
}

bool BlockTaker::Busy() const {
  const std::lock_guard lock(shared_->Guard);
  return !shared_->Ended;
}

void BlockTaker::Join() {
  std::unique_lock lock(shared_->Guard);
  shared_->Done.wait(lock, [&] { return shared_->Ended; });
  lock.unlock();
  if (thread_.joinable()) thread_.join();
}

void BlockTaker::Start() {
  if (Busy()) return;
  Join();
  {
    const std::lock_guard lock(shared_->Guard);
    shared_->Ended = false;
  }
  thread_ = StartBackground([s = shared_, logPath = logPath_, uri = uri_, request = request_] {
    BlockAnswer answer = TakeBlock(logPath, uri, request);
    const std::lock_guard lock(s->Guard);
    s->Answer = std::move(answer);
    s->Ended = true;
    s->Done.notify_all();
  });
}

BlockAnswer BlockTaker::Wait() {
  Join();
  const std::lock_guard lock(shared_->Guard);
  return shared_->Answer;
}

}  // namespace trimlex::prodlog
