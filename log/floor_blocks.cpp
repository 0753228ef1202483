/*
 * Takes a block of serial numbers from the floor's server and records it in the bench's local log,
 * at once or on a background thread. TakeBlock asks the server first and writes the local log
 * second. BlockTaker runs TakeBlock on a thread that has its own copies of the arguments and
 * shares one mutex-guarded Shared with the object. Start begins a block; Wait and Collect hand out
 * its answer.
 */
#include "log/floor_blocks.h"

#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

#include "log/background_thread.h"
#include "log/log_time.h"
#include "log/sqlite_store.h"

namespace trimlex::prodlog {

namespace {

// How long keeping a block waits for other programs' transactions on the local log.
constexpr int kLocalBusyMs = 10000;

// Keeps the block `a` of the counter `q.Name` in the local log as fed by `uri`.
bool KeepBlock(const std::string& logPath, const std::string& uri, const BlockRequest& q,
               const BlockAnswer& a, std::string& problem) {
  const Db db = OpenLogDb(logPath, problem);
  if (!db) return false;
  WaitWhenBusy(db.get(), kLocalBusyMs);
  // IMMEDIATE takes the write lock here, so waiting for other programs comes before the two
  // inserts and not between them.
  if (!Exec(db.get(), "BEGIN IMMEDIATE", problem)) return false;
  // An existing scheme row for the counter is left as it is. ?5 fills both first_number and
  // next_number: a block 100 to 199 starts with 100 as its next number.
  const bool kept =
      Step(db.get(),
           "INSERT INTO serial_schemes (name, scheme, server, next_number) VALUES "
           "(?1, ?2, ?3, -1) ON CONFLICT (name) DO NOTHING",
           problem, q.Name, q.Scheme, uri) &&
      Step(db.get(),
           "INSERT INTO serial_blocks (server, name, bench, holder, first_number, last_number, "
           "step, next_number, taken_utc) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?5, ?8)",
           problem, uri, q.Name, q.Bench, q.Holder, a.First, a.Last, q.Step,
           UtcText(std::time(nullptr)));
  return EndTransaction(db.get(), kept, problem);
}

}  // namespace

BlockAnswer TakeBlock(const std::string& logPath, const std::string& uri,
                      const BlockRequest& request) {
  BlockAnswer answer;
  const std::unique_ptr<FloorServer> server = FloorServer::Connect(uri, answer.Problem);
  if (!server) return answer;
  answer = server->TakeSerialBlock(request);
  if (answer.Result == BlockAnswer::Taken &&
      !KeepBlock(logPath, uri, request, answer, answer.Problem)) {
    // The server has already given the block out, so the answer turns into a fault that names the
    // numbers. The old Problem is read before the new text replaces it.
    answer.Problem = "the block " + std::to_string(answer.First) + " to " +
                     std::to_string(answer.Last) +
                     " from the log server was lost: " + answer.Problem;
    answer.Result = BlockAnswer::Fault;
  }
  return answer;
}

// Held by the object and by its thread, so it stays valid for a thread that is left behind.
struct BlockTaker::Shared {
  std::mutex Guard;
  std::condition_variable Done;
  bool Ended = true;
  BlockAnswer Answer;
  bool Looked = true;  // the answer has been given to the caller
};

BlockTaker::BlockTaker(std::string logPath, std::string uri, BlockRequest request)
    : logPath_(std::move(logPath)),
      uri_(std::move(uri)),
      request_(std::move(request)),
      shared_(std::make_shared<Shared>()) {}

BlockTaker::~BlockTaker() {
  std::unique_lock lock(shared_->Guard);
  // Ended starts as true, so an object that never started a block does not wait here.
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
  if (thread_.joinable()) thread_.join();
}

void BlockTaker::Start() {
  if (Busy()) return;
  // The last thread has finished its work but may still be joinable, and assigning to a joinable
  // std::thread ends the program.
  Join();
  {
    const std::lock_guard lock(shared_->Guard);
    shared_->Ended = false;
  }
  // Copies are captured and not `this`, since the thread may outlive the object.
  thread_ = StartBackground([s = shared_, logPath = logPath_, uri = uri_, request = request_] {
    BlockAnswer answer = TakeBlock(logPath, uri, request);
    const std::lock_guard lock(s->Guard);
    s->Answer = std::move(answer);
    s->Looked = false;
    s->Ended = true;
    s->Done.notify_all();
  });
}

BlockAnswer BlockTaker::Wait() {
  // Joined before the lock is taken: the thread needs Guard to store its answer.
  Join();
  const std::lock_guard lock(shared_->Guard);
  shared_->Looked = true;
  return shared_->Answer;
}

std::optional<BlockAnswer> BlockTaker::Collect() {
  const std::lock_guard lock(shared_->Guard);
  if (!shared_->Ended || shared_->Looked) return std::nullopt;
  shared_->Looked = true;
  return shared_->Answer;
}

}  // namespace trimlex::prodlog
