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
#include <utility>

#include "host/clock.h"
#include "host/line_peer.h"

namespace trimlex {

namespace {

constexpr size_t kReadChunk = 256;
// With no program on the slave the master reports a hang-up on every poll; it is looked at again
// this often instead.
constexpr int64_t kListenerRetryUs = 10'000;
// How far behind its cadence a stream may fall and still catch up, in character times.
constexpr int64_t kCatchUpChars = 50;

int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

// Arms `timer` for the absolute monotonic time `atUs`; kForever disarms it.
void ArmAt(int timer, int64_t atUs) {
  itimerspec when{};
  if (atUs != kForever) {
    const int64_t us = std::max<int64_t>(atUs, 1);
    when.it_value.tv_sec = static_cast<time_t>(us / 1'000'000);
    when.it_value.tv_nsec = static_cast<long>(us % 1'000'000 * 1000);
  }
  timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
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
      slavePath_(std::move(slavePath)),
      epochUs_(MonotonicUs()) {}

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

int64_t PtyServer::NowUs() const {
  return MonotonicUs() - epochUs_;
}

void PtyServer::Post(std::function<void(int64_t nowUs)> action) {
  {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(action));
  }
  Poke();
}

void PtyServer::Serve() {
  // Sleeps end within microseconds of their deadline, not after the default 50 us slack.
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  while (!stopping_) {
    const int64_t now = NowUs();
    if (!listener_ && now >= listenAgainUs_) listener_ = true;
    RunPosted(now);
    DeliverArrivals(now);
    PullFromPeer(now);
    WriteOut();

    const int64_t deadline = NextDeadlineUs();
    ArmAt(timer, deadline == kForever ? kForever : deadline + epochUs_);
    const short masterEvents = static_cast<short>(POLLIN | (pending_ ? POLLOUT : 0));
    std::array<pollfd, 3> fds = {
        {{wakeFd_, POLLIN, 0}, {timer, POLLIN, 0}, {listener_ ? master_ : -1, masterEvents, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    uint64_t count = 0;
    if ((fds[0].revents & POLLIN) != 0) {
      [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &count, sizeof count);
    }
    if ((fds[1].revents & POLLIN) != 0) {
      [[maybe_unused]] const ssize_t r = ::read(timer, &count, sizeof count);
    }
    if ((fds[2].revents & POLLIN) != 0) {
      TakeFromProgram();
    } else if ((fds[2].revents & (POLLHUP | POLLERR)) != 0) {
      listener_ = false;
    }
    if (!listener_ && fds[2].fd >= 0) listenAgainUs_ = NowUs() + kListenerRetryUs;
  }
  ::close(timer);
}

void PtyServer::RunPosted(int64_t now) {
  std::vector<std::function<void(int64_t)>> actions;
  {
    std::lock_guard lock(postMutex_);
    actions.swap(posted_);
  }
  for (const auto& action : actions)
    action(now);
}

void PtyServer::DeliverArrivals(int64_t now) {
  while (!incoming_.empty() && incoming_.front().AtUs <= now) {
    peer_.Receive(incoming_.front().Byte, incoming_.front().AtUs);
    incoming_.pop_front();
  }
}

int64_t PtyServer::TransmitDueUs() const {
  return std::max({peer_.NextTransmitUs(), txFreeUs_, retryTxUs_});
}

void PtyServer::PullFromPeer(int64_t now) {
  const int64_t due = TransmitDueUs();
  if (pending_ || due > now) return;
  if (!peer_.Transmit(now, out_)) {
    retryTxUs_ = now + charTimeUs_;
    return;
  }
  // Within a stream a byte that is served late keeps the cadence of the line: the bytes after
  // it catch up, so the wake-up latency of this thread does not slow the line down. The first
  // byte after an idle line, or one far behind, starts the cadence afresh.
  const bool streaming = due == txFreeUs_ && now - due < kCatchUpChars * charTimeUs_;
  const int64_t start = streaming ? due : now;
  txFreeUs_ = start + charTimeUs_;
  pending_ = true;
}

void PtyServer::WriteOut() {
  if (!pending_) return;
  const ssize_t n = ::write(master_, &out_, 1);
  // A byte the line refuses for good is lost, as on a wire nobody listens to.
  if (n == 1 || (n < 0 && errno != EAGAIN && errno != EINTR)) pending_ = false;
}

void PtyServer::TakeFromProgram() {
  std::array<uint8_t, kReadChunk> chunk{};
  const ssize_t n = ::read(master_, chunk.data(), chunk.size());
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) listener_ = false;
    return;
  }
  // The bytes come no faster than the line carries them.
  const int64_t readUs = NowUs();
  for (ssize_t i = 0; i < n; ++i) {
    const int64_t at = std::max(readUs, rxFreeUs_);
    rxFreeUs_ = at + charTimeUs_;
    incoming_.push_back({at, chunk[static_cast<size_t>(i)]});
  }
}

int64_t PtyServer::NextDeadlineUs() const {
  int64_t deadline = pending_ ? kForever : TransmitDueUs();
  if (!incoming_.empty()) deadline = std::min(deadline, incoming_.front().AtUs);
  if (!listener_) deadline = std::min(deadline, listenAgainUs_);
  return deadline;
}

}  // namespace trimlex
