#include "host/posix_serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "host/receive_ring.h"

namespace trimlex {

namespace {

// Indexed by the rate code (bits 7-5 of the settings byte).
constexpr std::array<speed_t, 8> kSpeeds = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
constexpr std::array<int, 8> kBauds = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
constexpr std::array<tcflag_t, 4> kWordLengths = {CS5, CS6, CS7, CS8};

// A send gives up after this many character times, but never sooner than kMinSendWaitUs, so a
// briefly busy host does not fail a healthy line.
constexpr int64_t kSendWaitChars = 4;
constexpr int64_t kMinSendWaitUs = 10'000;
constexpr size_t kReadChunk = 256;
// The device numbers of the slave sides of pseudo-terminals: majors 136 to 143.
constexpr unsigned int kPtySlaveMajor = 136;
constexpr unsigned int kPtySlaveMajors = 8;

int RemainingMs(int64_t deadlineUs) {
  const int64_t left = deadlineUs - MonotonicUs();
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

// What an error of open() or flock() means for the user.
OpenFault FaultOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case EIO:
      return OpenFault::kMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return OpenFault::kNoAccess;
    case EBUSY:
    case EWOULDBLOCK:
      return OpenFault::kInUse;
    case EISDIR:
      return OpenFault::kNotSerial;
    default:
      return OpenFault::kUnusable;
  }
}

// The device number of the terminal open on `fd`, the real one also behind /dev/tty; false
// when `fd` is no terminal.
bool TerminalDevice(int fd, dev_t& device) {
  if (!::isatty(fd)) return false;
  unsigned int number = 0;
  if (::ioctl(fd, TIOCGDEV, &number) == 0) {
    // The kernel's encoding: minor in bits 0-7 and 20-31, major in bits 8-19.
    device = makedev((number >> 8) & 0xFFF, (number & 0xFF) | ((number >> 12) & 0xFFF00));
    return true;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  device = st.st_rdev;
  return true;
}

// True when `device` is the terminal the program runs in: its controlling terminal or the
// terminal on its standard input, output or error. Its screen and keyboard are no serial line.
bool IsOwnTerminal(dev_t device) {
  dev_t own = 0;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (TerminalDevice(fd, own) && own == device) return true;
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (tty < 0) return false;
  const bool same = TerminalDevice(tty, own) && own == device;
  ::close(tty);
  return same;
}

// Opens `path` for exclusive use: -1, with the reason in `fault`, when it cannot be opened or
// locked, is no terminal, or is the program's own terminal.
int OpenExclusive(const std::string& path, OpenFault& fault) {
  if (path.empty()) {
    fault = OpenFault::kNoDevice;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fault = FaultOf(errno);
    return -1;
  }
  dev_t device = 0;
  if (!TerminalDevice(fd, device))
    fault = OpenFault::kNotSerial;
  else if (IsOwnTerminal(device))
    fault = OpenFault::kOwnTerminal;
  else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    fault = FaultOf(errno);
  else
    fault = OpenFault::kNone;
  if (fault != OpenFault::kNone) {
    ::close(fd);
    return -1;
  }
  ::ioctl(fd, TIOCEXCL);
  return fd;
}

// A pseudo-terminal keeps no output queue it could tell of: it reports none however much waits
// for its far end.
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const unsigned int m = major(st.st_rdev);
  return m >= kPtySlaveMajor && m < kPtySlaveMajor + kPtySlaveMajors;
}

// Not every device has modem lines (a pseudo-terminal answers ENOTTY): nothing to drop then.
void DropModemLines(int fd) {
  const int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
}

// Gives up exclusive use: a pseudo-terminal keeps the mode after the last close for as long as
// its master is open, and would refuse every later open of its slave, ours included.
void CloseExclusive(int fd) {
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);  // also releases the lock
}

// Raw bytes both ways at the format of `settings`, and nothing waiting; false when the device
// does not take it. XON/XOFF are ordinary data here: the program sends them itself, and a
// kernel that honoured a received XOFF would stop our output.
bool SetRaw(int fd, uint8_t settings) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ApplyLineFormat(t, settings);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
  // What arrived before the line was ours belongs to nobody.
  ::tcflush(fd, TCIFLUSH);
  return true;
}

}  // namespace

speed_t LineSpeed(uint8_t settings) {
  return kSpeeds[settings >> 5];
}

int64_t CharacterTimeUs(uint8_t settings) {
  const int dataBits = 5 + (settings & 0x03);
  const int parityBits = (settings & 0x08) != 0 ? 1 : 0;
  const int stopBits = (settings & 0x04) != 0 ? 2 : 1;
  const int64_t bits = 1 + dataBits + parityBits + stopBits;
  return bits * 1'000'000 / kBauds[settings >> 5];
}

void ApplyLineFormat(termios& t, uint8_t settings) {
  cfsetispeed(&t, LineSpeed(settings));
  cfsetospeed(&t, LineSpeed(settings));
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= kWordLengths[settings & 0x03];
  if ((settings & 0x08) != 0) t.c_cflag |= PARENB;
  if ((settings & 0x18) == 0x08) t.c_cflag |= PARODD;
  if ((settings & 0x04) != 0) t.c_cflag |= CSTOPB;
}

PosixSerialLine::PosixSerialLine(ReceiveRing& ring, std::string com1, std::string com2)
    : ring_(ring),
      com1_(std::move(com1)),
      com2_(std::move(com2)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PosixSerialLine::~PosixSerialLine() {
  Close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

OpenResult PosixSerialLine::Open(int port, uint8_t settings) {
  Close();
  OpenResult result{OpenFault::kUnusable, PathOf(port)};
  if (wakeFd_ < 0) return result;
  const int fd = OpenExclusive(result.Device, result.Fault);
  if (fd < 0) return result;
  if (!SetRaw(fd, settings)) {
    CloseExclusive(fd);
    result.Fault = OpenFault::kUnusable;
    return result;
  }
  fd_ = fd;
  lost_ = false;
  modemLinesUp_ = false;
  tellsQueue_ = !IsPseudoTerminal(fd);
  charUs_ = CharacterTimeUs(settings);
  sendWaitUs_ = std::max(kSendWaitChars * charUs_, kMinSendWaitUs);
  pace_.Start(charUs_);
  receiver_ = std::thread([this] { ReceiveLoop(); });
  return result;
}

void PosixSerialLine::Close() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t w = ::write(wakeFd_, &one, sizeof one);
  receiver_.join();
  uint64_t drained = 0;
  [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &drained, sizeof drained);
  // Taken from the line before it is closed, so that a release from a signal handler never acts
  // on a closed descriptor (or another file's that got its number).
  const int fd = fd_.exchange(-1);
  if (modemLinesUp_) DropModemLines(fd);
  CloseExclusive(fd);
}

void PosixSerialLine::ReleaseOnSignal() {
  const int fd = fd_;
  if (fd < 0) return;
  if (modemLinesUp_) DropModemLines(fd);
  ::ioctl(fd, TIOCNXCL);
}

void PosixSerialLine::RaiseModemLines() {
  const int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd_, TIOCMBIS, &lines);
  modemLinesUp_ = true;
}

bool PosixSerialLine::TransmitterEmpty(int64_t deadlineUs) const {
  if (!tellsQueue_) return true;
  const int64_t step = std::max<int64_t>(sendWaitUs_ / (4 * kSendWaitChars), 50);
  for (;;) {
    int queued = 0;
    // A device that does not tell counts as empty.
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0) return true;
    const int64_t now = MonotonicUs();
    if (now >= deadlineUs) return false;
    const int64_t pause = std::min(step, deadlineUs - now);
    const timespec ts{0, static_cast<long>(pause * 1000)};
    ::nanosleep(&ts, nullptr);
  }
}

int64_t PosixSerialLine::UsUntilNextByte() const {
  return pace_.UsUntilNextByte();
}

bool PosixSerialLine::SendByte(uint8_t b) {
  if (fd_ < 0 || lost_) return false;
  if (!modemLinesUp_) RaiseModemLines();
  pace_.WaitForHoldingRegister();
  const int64_t deadline = MonotonicUs() + sendWaitUs_;
  // As with the UART's holding register, the next byte goes once the previous one has left, so
  // paced sends keep their pauses on the wire instead of queueing in the driver.
  if (!TransmitterEmpty(deadline)) return false;
  // The byte is offered at once: only a driver that cannot take it now is waited for.
  for (;;) {
    const ssize_t n = ::write(fd_, &b, 1);
    if (n == 1) {
      pace_.Sent();
      return true;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      lost_ = true;
      return false;
    }
    if (MonotonicUs() >= deadline || !WritableBefore(deadline)) return false;
  }
}

bool PosixSerialLine::WritableBefore(int64_t deadlineUs) {
  for (;;) {
    pollfd pfd{fd_, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, RemainingMs(deadlineUs));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) {
      if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return true;
      lost_ = true;
      return false;
    }
    if (MonotonicUs() >= deadlineUs) return false;
  }
}

void PosixSerialLine::LeaveConfigured(int port, uint8_t settings) {
  OpenFault fault = OpenFault::kNone;
  const int fd = OpenExclusive(PathOf(port), fault);
  if (fd < 0) return;
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    ApplyLineFormat(t, settings);
    ::tcsetattr(fd, TCSANOW, &t);
  }
  CloseExclusive(fd);
}

void PosixSerialLine::ReceiveLoop() {
  std::array<uint8_t, kReadChunk> chunk{};
  for (;;) {
    // Once the line is gone the device is left alone (it would report its hang-up for ever);
    // only the wake-up of Close is awaited.
    std::array<pollfd, 2> fds = {{{wakeFd_, POLLIN, 0}, {lost_ ? -1 : fd_.load(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      lost_ = true;
      continue;
    }
    if ((fds[0].revents & POLLIN) != 0) return;
    const short ev = fds[1].revents;
    if (ev == 0) continue;
    if ((ev & POLLIN) != 0) {
      const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i)
          ring_.Push(chunk[static_cast<size_t>(i)]);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      lost_ = true;  // end of file or a read error: the far end is gone
      continue;
    }
    lost_ = true;  // hang-up or error without data
  }
}

}  // namespace trimlex
