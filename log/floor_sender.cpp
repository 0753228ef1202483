#include "log/floor_sender.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "host/file_system.h"
#include "log/background_thread.h"
#include "log/floor_queue.h"
#include "log/floor_server.h"

namespace trimlex::prodlog {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Records of one transaction on the server.
constexpr int kBatchRecords = 500;
// How often an idle sender looks for records other programs wrote to the shared local log.
constexpr milliseconds kIdlePoll(500);
// The wait after a failed attempt, doubled up to the longest.
constexpr milliseconds kFirstRetry(250);
constexpr milliseconds kLongestRetry(2000);

// FNV-1a: the same number for a server in every program that shares the local log.
uint64_t ServerKey(const std::string& uri) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : uri)
    h = (h ^ c) * 1099511628211ull;
  return h;
}

// One byte of the lock file beside the local log, locked by the program that sends to the
// server it stands for. Where the file cannot be made, or what is at its path is refused as every
// file the program writes may be, every program sends: the server still stores each record once.
class SendLock {
 public:
  SendLock(const std::string& logPath, const std::string& uri)
      : path_(logPath + ".floor-lock"), at_(static_cast<off_t>(ServerKey(uri) % (1u << 30))) {}
  ~SendLock() {
    if (fd_ >= 0) close(fd_);
  }
  SendLock(const SendLock&) = delete;
  SendLock& operator=(const SendLock&) = delete;

  bool Hold() {
    if (held_) return true;
    std::string refused;
    if (fd_ < 0) fd_ = files::OpenToAppend(path_, refused);
    if (fd_ < 0) return true;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = at_;
    range.l_len = 1;
    held_ = fcntl(fd_, F_OFD_SETLK, &range) == 0;
    return held_;
  }

 private:
  std::string path_;
  off_t at_;
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace

struct FloorSender::Shared {
  std::string LogPath;
  std::string Uri;
  Notice Tell;

  mutable std::mutex Guard;
  std::condition_variable Woken;  // the worker's
  std::condition_variable Done;   // the waiters'
  FloorStatus Now;
  uint64_t Wanted = 0;    // passes asked for
  uint64_t Finished = 0;  // the last pass asked for that has run
  bool Hurry = false;     // a drain waits: no pause before the next attempt
  bool Stopping = false;
  bool Ended = false;
};

namespace {

using Shared = FloorSender::Shared;

// The worker's own: the connections to the local log and the server, and what it last told.
struct Worker {
  std::shared_ptr<Shared> S;
  std::unique_ptr<FloorQueue> Queue;
  std::unique_ptr<FloorServer> Server;
  SendLock Lock;
  bool Failing = false;  // the last attempt failed, and that was told
  // Of each bench and slot, the `updated_ms` of the status row the server last took.
  std::map<std::pair<std::string, std::string>, std::string> StatusSent;

  explicit Worker(std::shared_ptr<Shared> s) : S(s), Lock(s->LogPath, s->Uri) {}

  void Publish(int64_t waiting, int64_t sent, const std::string& problem) {
    const std::lock_guard lock(S->Guard);
    S->Now.Waiting = waiting;
    S->Now.Sent += sent;
    S->Now.Checked = true;
    S->Now.Problem = problem;
    S->Done.notify_all();
  }

  // What waits, as soon as it is counted: a server that holds the connection or a statement
  // for long leaves the count right meanwhile.
  void Counted(int64_t waiting) {
    const std::lock_guard lock(S->Guard);
    S->Now.Waiting = waiting;
    S->Now.Checked = true;
  }

  bool Stopping() {
    const std::lock_guard lock(S->Guard);
    return S->Stopping;
  }

  // Sends what waits; false with `problem` when the local log or the server failed.
  bool Send(int64_t& waiting, std::string& problem) {
    if (!Server) {
      Server = FloorServer::Connect(S->Uri, problem);
      if (!Server) return false;
    }
    FloorBatch batch;
    while (!Stopping()) {
      if (!Queue->Next(kBatchRecords, batch, problem)) return false;
      if (batch.Operations.empty()) break;
      if (!Server->Store(batch, problem)) {
        Server.reset();
        return false;
      }
      // Not confirmed here, the batch is sent again later and the server keeps its first copy.
      if (!Queue->Confirm(batch, problem)) return false;
      const auto n = static_cast<int64_t>(batch.Operations.size());
      waiting = std::max<int64_t>(0, waiting - n);
      Publish(waiting, n, "");
    }
    return true;
  }

  // Sends the status rows that changed since the server last took them; false with `problem`
  // when the local log or the server failed.
  bool SendStatus(std::string& problem) {
    std::vector<FloorRow> rows, changed;
    if (!Queue->StatusRows(rows, problem)) return false;
    const auto keyOf = [](const FloorRow& row) {
      return std::pair(row[0].value_or(""), row[1].value_or(""));
    };
    for (FloorRow& row : rows)
      if (const auto sent = StatusSent.find(keyOf(row));
          sent == StatusSent.end() || sent->second != row.back().value_or(""))
        changed.push_back(std::move(row));
    if (changed.empty()) return true;
    if (!Server) Server = FloorServer::Connect(S->Uri, problem);
    if (!Server) return false;
    if (!Server->StoreStatus(changed, problem)) {
      Server.reset();
      return false;
    }
    for (const FloorRow& row : changed)
      StatusSent[keyOf(row)] = row.back().value_or("");
    return true;
  }

  // One look at the local log and, where records wait and no other program sends them, one
  // round of sending; false when it failed.
  bool Pass() {
    std::string problem;
    if (!Queue) Queue = FloorQueue::Open(S->LogPath, S->Uri, problem);
    if (!Queue) {
      Publish(0, 0, problem);
      return problem.empty();
    }
    std::optional<int64_t> waiting = Queue->Waiting(problem);
    bool ok = waiting.has_value();
    if (ok) Counted(*waiting);
    if (ok && *waiting > 0 && Lock.Hold()) {
      ok = Send(*waiting, problem);
      if (ok) waiting = Queue->Waiting(problem);
      ok = ok && waiting.has_value();
    }
    // What the benches are doing goes after their records, so that a tile's last result is
    // never ahead of the record it counts.
    if (ok && Lock.Hold()) ok = SendStatus(problem);
    Publish(waiting.value_or(0), 0, ok ? "" : problem);
    Report(ok ? "" : problem, waiting.value_or(0));
    return ok;
  }

  // One line when sending starts to fail and one when it works again; the reason a retry meets
  // in between (the server going down, then refusing while it starts) is in the status only.
  void Report(const std::string& problem, int64_t waiting) {
    const bool failing = !problem.empty();
    if (failing == Failing) return;
    Failing = failing;
    if (!S->Tell) return;
    if (!failing) {
      S->Tell("the log server takes records again");
      return;
    }
    S->Tell(LostNotice(problem, waiting));
  }

  void Run() {
    milliseconds retry = kFirstRetry;
    for (;;) {
      uint64_t pass;
      {
        const std::lock_guard lock(S->Guard);
        if (S->Stopping) break;
        pass = S->Wanted;
        S->Hurry = false;
      }
      const bool ok = Pass();
      std::unique_lock lock(S->Guard);
      S->Finished = pass;
      S->Done.notify_all();
      retry = ok ? kFirstRetry : std::min(retry * 2, kLongestRetry);
      const auto until = Clock::now() + (ok ? kIdlePoll : retry);
      S->Woken.wait_until(lock, until,
                          [&] { return S->Stopping || S->Hurry || (ok && S->Wanted != pass); });
    }
  }
};

std::string DrainText(milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The status of a drain whose time ran out: the sender may still be held by a connection or a
// statement the server does not answer, so what waits is counted here, on a connection of this
// thread's own, and a status without a reason gets the drain's.
FloorStatus Unfinished(const Shared& shared, FloorStatus now, milliseconds limit) {
  std::string problem;
  const std::unique_ptr<FloorQueue> queue = FloorQueue::Open(shared.LogPath, shared.Uri, problem);
  const std::optional<int64_t> waiting = queue ? queue->Waiting(problem) : std::nullopt;
  if (waiting) now.Waiting = *waiting;
  if (now.Waiting > 0 && now.Problem.empty())
    now.Problem = !problem.empty()
                      ? problem
                      : "sending not finished within the drain time of " + DrainText(limit);
  return now;
}

}  // namespace

std::string LostNotice(const std::string& problem, int64_t waiting) {
  const std::string count = waiting == 1
                                ? "1 record waits in the local log and goes"
                                : std::to_string(waiting) + " records wait in the local log and go";
  return "the log server does not take records (" + problem + "); " + count +
         " to the server when it answers";
}

FloorSender::FloorSender(std::string logPath, std::string uri, Notice notice)
    : shared_(std::make_shared<Shared>()) {
  shared_->LogPath = std::move(logPath);
  shared_->Uri = std::move(uri);
  shared_->Tell = std::move(notice);
  thread_ = StartBackground([s = shared_] {
    Worker(s).Run();
    const std::lock_guard lock(s->Guard);
    s->Ended = true;
    s->Done.notify_all();
  });
}

FloorSender::~FloorSender() {
  Stop();
}

void FloorSender::Wake() {
  const std::lock_guard lock(shared_->Guard);
  ++shared_->Wanted;
  shared_->Woken.notify_all();
}

FloorStatus FloorSender::Status() const {
  const std::lock_guard lock(shared_->Guard);
  return shared_->Now;
}

FloorStatus FloorSender::Drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->Guard);
  const uint64_t pass = ++shared_->Wanted;
  shared_->Hurry = true;
  shared_->Woken.notify_all();
  const bool drained = shared_->Done.wait_for(lock, limit, [&] {
    return shared_->Ended || (shared_->Finished >= pass && shared_->Now.Waiting == 0);
  });
  const FloorStatus now = shared_->Now;
  lock.unlock();
  return drained ? now : Unfinished(*shared_, now, limit);
}

void FloorSender::Stop(std::chrono::milliseconds grace) {
  std::unique_lock lock(shared_->Guard);
  shared_->Stopping = true;
  shared_->Woken.notify_all();
  const bool ended = shared_->Done.wait_for(lock, grace, [&] { return shared_->Ended; });
  lock.unlock();
  JoinOrLeave(thread_, ended);
}

}  // namespace trimlex::prodlog
