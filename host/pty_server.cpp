#include "host/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <deque>
#include <utility>

#include "host/clock.h"
#include "sim/line_peer.h"

namespace trimlex {

namespace {

constexpr size_t kReadChunk = 256;
// With no program on the slave the master reports a hang-up on every poll; it is looked at again
// this often instead.
constexpr int64_t kListenerRetryUs = 10'000;

int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

// Arms `timer` for the absolute monotonic time `atUs`; kForever disarms it.
void ArmAt(int timer, int64_t atUs) {
  itimerspec spec{};
  if (atUs != kForever) {
    const int64_t us = std::max<int64_t>(atUs, 1);
    spec.it_value.tv_sec = static_cast<time_t>(us / 1'000'000);
    spec.it_value.tv_nsec = static_cast<long>(us % 1'000'000 * 1000);
  }
  timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr);
}

// A fresh slave echoes and translates line ends; the peer needs every byte as sent.
bool MakeSlaveRaw(const std::string& path) {
  const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;
  termios t{};
  bool ok = ::tcgetattr(slave, &t) == 0;
  if (ok) {
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    ok = ::tcsetattr(slave, TCSANOW, &t) == 0;
  }
  ::close(slave);
  return ok;
}

struct Arrival {
  int64_t atUs;
  uint8_t byte;
};

}  // namespace

std::unique_ptr<PtyServer> PtyServer::Create(LinePeer& peer, int64_t charTimeUs) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return nullptr;
  std::array<char, 128> name{};
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name.data(), name.size()) != 0 || !MakeSlaveRaw(name.data()) ||
      ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
    ::close(master);
    return nullptr;
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    ::close(master);
    return nullptr;
  }
  return std::unique_ptr<PtyServer>(new PtyServer(peer, charTimeUs, master, wake, name.data()));
}

PtyServer::PtyServer(LinePeer& peer, int64_t charTimeUs, int master, int wake,
                     std::string slavePath)
    : peer_(peer),
      charTimeUs_(charTimeUs),
      master_(master),
      wakeFd_(wake),
      slavePath_(std::move(slavePath)) {}

PtyServer::~PtyServer() {
  Stop();
  ::close(wakeFd_);
}

bool PtyServer::LinkAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode) || ::unlink(path.c_str()) != 0) return false;
  }
  if (::symlink(slavePath_.c_str(), path.c_str()) != 0) return false;
  linkPath_ = path;
  return true;
}

void PtyServer::Start() {
  if (thread_.joinable() || master_ < 0) return;
  thread_ = std::thread([this] { Serve(); });
}

void PtyServer::Poke() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t w = ::write(wakeFd_, &one, sizeof one);
}

void PtyServer::Stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    Poke();
    thread_.join();
  }
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
  if (!linkPath_.empty()) {
    // Only our own link goes; somebody may have put something else there meanwhile.
    std::array<char, 128> target{};
    const ssize_t n = ::readlink(linkPath_.c_str(), target.data(), target.size() - 1);
    if (n > 0 && slavePath_ == std::string(target.data(), static_cast<size_t>(n)))
      ::unlink(linkPath_.c_str());
    linkPath_.clear();
  }
}

void PtyServer::Serve() {
  // Sleeps end within microseconds of their deadline, not after the default 50 us slack.
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  std::deque<Arrival> incoming;
  std::array<uint8_t, kReadChunk> chunk{};
  int64_t rxFreeUs = 0;   // when the line from the program can carry the next byte
  int64_t txFreeUs = 0;   // when the line to the program can carry the next byte
  int64_t retryTxUs = 0;  // a peer that declined to transmit is asked again from here
  bool pending = false;   // `out` is pulled from the peer but not yet written
  uint8_t out = 0;
  bool listener = true;  // false while no program has the slave open
  int64_t listenAgainUs = 0;
  const auto transmitDue = [&] { return std::max({peer_.NextTransmitUs(), txFreeUs, retryTxUs}); };
  for (;;) {
    const int64_t now = MonotonicUs();
    if (!listener && now >= listenAgainUs) listener = true;
    while (!incoming.empty() && incoming.front().atUs <= now) {
      peer_.Receive(incoming.front().byte, incoming.front().atUs);
      incoming.pop_front();
    }
    const int64_t due = transmitDue();
    if (!pending && due <= now) {
      if (peer_.Transmit(now, out)) {
        // On time (or nearly), the next byte keeps the cadence; after an idle line it starts now.
        const int64_t start = now - due < charTimeUs_ ? due : now;
        txFreeUs = start + charTimeUs_;
        pending = true;
      } else {
        retryTxUs = now + charTimeUs_;
      }
    }
    if (pending) {
      const ssize_t n = ::write(master_, &out, 1);
      if (n == 1 || (n < 0 && errno != EAGAIN && errno != EINTR)) pending = false;
    }

    int64_t deadline = pending ? kForever : transmitDue();
    if (!incoming.empty()) deadline = std::min(deadline, incoming.front().atUs);
    if (!listener) deadline = std::min(deadline, listenAgainUs);
    ArmAt(timer, deadline);
    const short masterEvents = static_cast<short>(POLLIN | (pending ? POLLOUT : 0));
    std::array<pollfd, 3> fds = {
        {{wakeFd_, POLLIN, 0}, {timer, POLLIN, 0}, {listener ? master_ : -1, masterEvents, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t pokes = 0;
      [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &pokes, sizeof pokes);
      if (stopping_) break;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t r = ::read(timer, &expirations, sizeof expirations);
    }
    const short ev = fds[2].revents;
    if ((ev & POLLIN) != 0) {
      const ssize_t n = ::read(master_, chunk.data(), chunk.size());
      if (n > 0) {
        const int64_t readUs = MonotonicUs();
        for (ssize_t i = 0; i < n; ++i) {
          const int64_t at = std::max(readUs, rxFreeUs);
          rxFreeUs = at + charTimeUs_;
          incoming.push_back({at, chunk[static_cast<size_t>(i)]});
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        listener = false;
      }
    } else if ((ev & (POLLHUP | POLLERR)) != 0) {
      listener = false;
    }
    if (!listener && fds[2].fd >= 0) listenAgainUs = MonotonicUs() + kListenerRetryUs;
  }
  ::close(timer);
}

}  // namespace trimlex
