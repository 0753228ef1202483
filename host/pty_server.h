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
#include <memory>
#include <string>
#include <thread>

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
  // Ends the service and closes the master. The peer is not touched after Stop returns.
  void Stop();

 private:
  PtyServer(LinePeer& peer, int64_t charTimeUs, int master, int wake, std::string slavePath);
  void Serve();

  LinePeer& peer_;
  const int64_t charTimeUs_;
  int master_;
  int wakeFd_;
  std::string slavePath_;
  std::string linkPath_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace trimlex
