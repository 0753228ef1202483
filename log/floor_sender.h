#pragma once
// Sends the bench's local log to the floor's database server, on a thread of its own beside the
// chip work. Every record is written to the local log first; the sender takes the records that
// server has not confirmed, oldest first, in batches of one transaction each, and notes them as
// confirmed only after the server's commit, so a record is stored there once however often it is
// sent. A server that is away, slow or refusing only makes the queue longer: no call here waits
// for it, and the sender tries again on its own. Of several programs that share one local log,
// one at a time sends to a given server.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace trimlex::prodlog {

struct FloorStatus {
  int64_t Waiting = 0;   // records of the local log the server has not confirmed
  int64_t Sent = 0;      // records this sender had confirmed since it started
  bool Checked = false;  // the local log has been looked at once at least
  std::string Problem;   // why the last attempt failed; empty when it did not
};

class FloorSender {
 public:
  // One line for a person: the server was lost (and why) or answers again. Called on the
  // sender's thread.
  using Notice = std::function<void(const std::string& line)>;

  // Starts sending the log file `logPath` to the server the connection URI `uri` names (checked
  // by CheckServerTarget). A log file not made yet is waited for.
  FloorSender(std::string logPath, std::string uri, Notice notice);
  ~FloorSender();
  FloorSender(const FloorSender&) = delete;
  FloorSender& operator=(const FloorSender&) = delete;

  // A record was written to the local log: send it soon.
  void Wake();
  FloorStatus Status() const;
  // Waits at most `limit` until no record waits; the status then. When the time runs out the
  // records that wait are counted anew, and the status says why they wait (the last attempt's
  // fault, or a sending that did not finish within the drain time).
  FloorStatus Drain(std::chrono::milliseconds limit);
  // Ends the sending. A statement under way is given up to `grace` to end; past that the thread
  // is left to end on its own, and nothing it uses goes away under it.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// The line of a sender that starts to fail: why, and how many records wait.
std::string LostNotice(const std::string& problem, int64_t waiting);

}  // namespace trimlex::prodlog
