#pragma once
// Serves a line peer (the simulated programmer) on a pseudo-terminal, so that a program can
// talk to it through a real serial device path. The server owns the master side; the slave is
// put in raw mode once and left for the program to open by its /dev/pts path (or a symlink).
//
// The server plays a serial line at a fixed rate: bytes from the program reach the peer no
// faster than one character time apart, and the peer's bytes are pulled one character time
// apart on absolute deadlines of the monotonic clock, so an XOFF that arrives between two bytes
// stops the stream at once. Stopping closes the master: the program sees the line vanish.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trimlex {

class LinePeer;

// One character at 9600 baud, 8 data bits, no parity, 1 stop bit: 10 bits.
inline constexpr int64_t kCharTime9600Us = 1042;

class PtyServer {
 public:
  // A new pseudo-terminal for `peer`; nullptr when none can be had.
  static std::unique_ptr<PtyServer> Create(LinePeer& peer, int64_t charTimeUs = kCharTime9600Us);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // The slave's device path, for example /dev/pts/3.
  const std::string& SlavePath() const { return slavePath_; }
  // Makes `path` a symbolic link to the slave. An existing symbolic link there is replaced; any
  // other file is left alone (false). The link is removed when the server ends.
  bool LinkAt(const std::string& path);

  // Serves on a thread of its own until Stop.
  void Start();
  // Makes the server look at the peer again: for a peer changed from another thread (the
  // server only asks it when a byte arrives or one of its times is due).
  void Poke();
  // Runs `action` on the serving thread with the peer's present time, so the peer can be told
  // something (a reset, say) without sharing it between threads.
  void Post(std::function<void(int64_t nowUs)> action);
  // Ends the service and closes the master. The peer is not touched after Stop returns.
  void Stop();

 private:
  PtyServer(LinePeer& peer, int64_t charTimeUs, int master, int wake, std::string slavePath);
  // The peer's time: microseconds since the pseudo-terminal was made (the peer's power-up).
  int64_t NowUs() const;
  void Serve();
  void RunPosted(int64_t now);
  void DeliverArrivals(int64_t now);
  void PullFromPeer(int64_t now);
  void WriteOut();
  void TakeFromProgram();
  int64_t TransmitDueUs() const;
  int64_t NextDeadlineUs() const;

  struct Arrival {
    int64_t AtUs;
    uint8_t Byte;
  };

  LinePeer& peer_;
  const int64_t charTimeUs_;
  int master_;
  int wakeFd_;
  std::string slavePath_;
  std::string linkPath_;
  const int64_t epochUs_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex postMutex_;
  std::vector<std::function<void(int64_t)>> posted_;

  // Serving thread only.
  std::deque<Arrival> incoming_;  // bytes from the program, delivered at their arrival time
  int64_t rxFreeUs_ = 0;          // when the line from the program can carry the next byte
  // When the line to the program can carry the next byte; before the first byte, long ago.
  int64_t txFreeUs_ = std::numeric_limits<int64_t>::min();
  int64_t retryTxUs_ = 0;  // a peer that declined to transmit is asked again from here
  bool pending_ = false;   // `out_` is pulled from the peer but not yet written
  uint8_t out_ = 0;
  bool listener_ = true;  // false while no program has the slave open
  int64_t listenAgainUs_ = 0;
};

}  // namespace trimlex
