#include "host/net_line.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "host/posix_serial_line.h"
#include "host/receive_ring.h"

namespace trimlex {

namespace {

// Connecting, with TLS and the COM port set-up, gives up after this long.
constexpr int64_t kOpenWaitUs = 5'000'000;
// What the server sends before the line is ours ends once it has been quiet this long.
constexpr int64_t kBannerQuietUs = 50'000;
// A send waits at most this long for the socket to take it.
constexpr int64_t kSendWaitUs = 2'000'000;
// The kernel ends a connection whose data stays unacknowledged this long, and one that answers
// no keepalive probe: idle 5 s, then 3 probes 2 s apart.
constexpr int kUnacknowledgedMs = 5'000;
constexpr int kKeepIdleS = 5;
constexpr int kKeepIntervalS = 2;
constexpr int kKeepProbes = 3;
// The round trips the COM port set-up measures with SET-BAUDRATE queries.
constexpr int kRoundTripProbes = 5;
constexpr size_t kReadChunk = 512;
// The COM port commands of the set-up, each answered: PURGE-DATA and the five of LineFormat.
constexpr int kSetUpCommands = 6;

int RemainingMs(int64_t deadlineUs) {
  const int64_t left = deadlineUs - MonotonicUs();
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

// Waits for `events` on `fd` until the deadline; false at the deadline or on an error.
bool Ready(int fd, short events, int64_t deadlineUs) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, RemainingMs(deadlineUs));
    if (n > 0) return true;  // an error or hang-up shows in the read or write that follows
    if (n < 0 && errno != EINTR) return false;
    if (n == 0) return false;
  }
}

void SetOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

// Every write goes at once in its own segment; a dead peer ends the connection in bounded time.
void SetUpSocket(int fd) {
  SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS);
  SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS);
  SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
  SetOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, kUnacknowledgedMs);
}

OpenFault ConnectFault(int error) {
  return error == ECONNREFUSED ? OpenFault::kRefused : OpenFault::kNoAnswer;
}

// A write to a connection the server has closed raises SIGPIPE, which would end the program:
// it is held back on this thread while the block lasts, and one it raised is taken away.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHeld() {
    if (!wasPending_) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool wasPending_ = false;
};

// The kernel's smoothed round trip of the connection. Its spread is not known: after the
// handshake alone the kernel's variation is half the first sample, whatever the path.
RoundTrip KernelRoundTrip(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return {};
  return {info.tcpi_rtt, 0};
}

}  // namespace

// The byte stream of the connection, in TLS or not. Reads and writes may come from two threads:
// the TLS session is used by one at a time.
class NetLine::Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  ~Channel() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (context_ != nullptr) SSL_CTX_free(context_);
    ::close(fd_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  int Fd() const { return fd_; }

  // The TLS handshake as the client of `host`, its certificate checked against `caFile` (empty:
  // the host's trusted authorities) and for the host's name or address.
  OpenFault StartTls(const std::string& host, const std::string& caFile, int64_t deadlineUs) {
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr) return OpenFault::kUnusable;
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    const int loaded = caFile.empty()
                           ? SSL_CTX_set_default_verify_paths(context_)
                           : SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr);
    if (loaded != 1) return OpenFault::kUntrusted;
    ssl_ = SSL_new(context_);
    if (ssl_ == nullptr) return OpenFault::kUnusable;
    SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    in6_addr address{};
    const bool isAddress = ::inet_pton(AF_INET, host.c_str(), &address) == 1 ||
                           ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    if (isAddress) {
      X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl_, host.c_str());
      SSL_set1_host(ssl_, host.c_str());
    }
    SSL_set_fd(ssl_, fd_);
    for (;;) {
      const SigpipeHeld held;
      const int r = SSL_connect(ssl_);
      if (r == 1) return OpenFault::kNone;
      const int error = SSL_get_error(ssl_, r);
      const short wait = error == SSL_ERROR_WANT_READ    ? POLLIN
                         : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                         : 0;
      if (wait == 0) {
        ERR_clear_error();
        return SSL_get_verify_result(ssl_) != X509_V_OK ? OpenFault::kUntrusted
                                                        : OpenFault::kUnusable;
      }
      if (!Ready(fd_, wait, deadlineUs)) return OpenFault::kNoAnswer;
    }
  }

  // Bytes read (> 0); 0 when the connection ended; -1 when nothing is there now.
  ssize_t Read(uint8_t* into, size_t size) {
    const std::lock_guard lock(mutex_);
    if (ssl_ == nullptr) {
      const ssize_t n = ::recv(fd_, into, size, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return -1;
      return std::max<ssize_t>(n, 0);
    }
    const SigpipeHeld held;
    const int n = SSL_read(ssl_, into, static_cast<int>(size));
    if (n > 0) return n;
    const int error = SSL_get_error(ssl_, n);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return -1;
    ERR_clear_error();
    return 0;
  }

  // Bytes written (> 0); 0 when the connection is gone; -1 when the socket takes nothing now.
  ssize_t Write(const char* bytes, size_t size) {
    const std::lock_guard lock(mutex_);
    if (ssl_ == nullptr) {
      const ssize_t n = ::send(fd_, bytes, size, MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return -1;
      return std::max<ssize_t>(n, 0);
    }
    const SigpipeHeld held;
    const int n = SSL_write(ssl_, bytes, static_cast<int>(size));
    if (n > 0) return n;
    const int error = SSL_get_error(ssl_, n);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return -1;
    ERR_clear_error();
    return 0;
  }

  // Tells the server the session ends (TLS), without waiting for its answer.
  void SayClose() {
    const std::lock_guard lock(mutex_);
    if (ssl_ == nullptr) return;
    const SigpipeHeld held;
    SSL_shutdown(ssl_);
    ERR_clear_error();
  }

 private:
  int fd_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  std::mutex mutex_;
};

NetLine::NetLine(ReceiveRing& ring, std::string name)
    : ring_(ring), name_(std::move(name)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

NetLine::~NetLine() {
  Close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

OpenFault NetLine::Connect(const NetPortName& n, int64_t deadlineUs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(n.Host.c_str(), n.Port.c_str(), &hints, &found) != 0 || found == nullptr)
    return OpenFault::kNoHost;
  OpenFault fault = OpenFault::kNoAnswer;
  for (const addrinfo* a = found; a != nullptr && !channel_; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    SetUpSocket(fd);
    int error = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        error = ETIMEDOUT;
        socklen_t size = sizeof error;
        if (Ready(fd, POLLOUT, deadlineUs)) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      }
    }
    if (error == 0)
      channel_ = std::make_unique<Channel>(fd);
    else
      ::close(fd);
    fault = error == 0 ? OpenFault::kNone : ConnectFault(error);
  }
  ::freeaddrinfo(found);
  return fault;
}

OpenResult NetLine::Open(int, uint8_t settings) {
  Close();
  OpenResult result{OpenFault::kNoHost, name_};
  std::string problem;
  const std::optional<NetPortName> n = ParseNetPortName(name_, problem);
  if (!n || wakeFd_ < 0) return result;
  const int64_t deadline = MonotonicUs() + kOpenWaitUs;
  result.Fault = Connect(*n, deadline);
  if (result.Fault == OpenFault::kNone && n->Tls)
    result.Fault = channel_->StartTls(n->Host, n->CaFile, deadline);
  fd_ = channel_ ? channel_->Fd() : -1;
  lost_ = false;
  rfc2217_ = n->Rfc2217;
  modemLinesUp_ = false;
  decoder_ = {};
  if (result.Fault == OpenFault::kNone && rfc2217_) result.Fault = SetUpComPort(settings, deadline);
  if (result.Fault == OpenFault::kNone) {
    DrainBefore(deadline);
    if (!rfc2217_) measured_ = KernelRoundTrip(fd_);
    if (lost_)
      result.Fault = OpenFault::kNoAnswer;
    else if (!KeepsPauses(measured_))
      result.Fault = OpenFault::kSlowNetwork;
  }
  if (result.Fault != OpenFault::kNone) {
    fd_ = -1;
    channel_.reset();
    return result;
  }
  pace_.Start(CharacterTimeUs(settings));
  receiver_ = std::thread([this] { ReceiveLoop(); });
  return result;
}

OpenFault NetLine::SetUpComPort(uint8_t settings, int64_t deadlineUs) {
  using namespace rfc2217;
  if (!Send(Negotiation(kWill, kComPort) + Negotiation(kWill, kBinary) + Negotiation(kDo, kBinary) +
            Negotiation(kDo, kSuppressGoAhead)))
    return OpenFault::kNoAnswer;
  std::string data;
  std::vector<Said> said;
  // The server agrees to the COM port option (or refuses it: then it is no serial port).
  for (size_t seen = 0;; ++seen) {
    while (seen == said.size())
      if (!Receive(deadlineUs, data, said)) return OpenFault::kNoAnswer;
    if (said[seen].Option != kComPort) continue;
    if (said[seen].Verb == kDo) break;
    if (said[seen].Verb == kDont) return OpenFault::kUnusable;
  }
  // The line's format, with the server's buffer of received bytes emptied; each command is
  // answered. The rate's answer must be the rate asked for.
  said.clear();
  if (!Send(ComPortCommand(kPurgeData, std::string(1, static_cast<char>(kPurgeReceived))) +
            LineFormat(settings)))
    return OpenFault::kNoAnswer;
  std::string rateAnswer;
  for (int answers = 0; answers < kSetUpCommands;) {
    const size_t before = said.size();
    if (!Receive(deadlineUs, data, said)) return OpenFault::kNoAnswer;
    for (size_t i = before; i < said.size(); ++i) {
      if (said[i].Verb != kSb || said[i].Option < kReplyOffset) continue;
      ++answers;
      if (said[i].Option == kSetBaudRate + kReplyOffset) rateAnswer = said[i].Value;
    }
  }
  if (RateOf(rateAnswer) != LineRate(settings)) return OpenFault::kUnusable;
  // The round trips: the server answers each query of the rate.
  int64_t shortest = INT64_MAX;
  int64_t longest = 0;
  for (int probe = 0; probe < kRoundTripProbes; ++probe) {
    said.clear();
    const int64_t sent = MonotonicUs();
    if (!Send(SetBaudRate(0))) return OpenFault::kNoAnswer;
    const auto answered = [&said] {
      return std::any_of(said.begin(), said.end(), [](const Said& s) {
        return s.Verb == kSb && s.Option == kSetBaudRate + kReplyOffset;
      });
    };
    while (!answered())
      if (!Receive(deadlineUs, data, said)) return OpenFault::kNoAnswer;
    const int64_t took = MonotonicUs() - sent;
    shortest = std::min(shortest, took);
    longest = std::max(longest, took);
  }
  measured_ = {longest, longest - shortest};
  return OpenFault::kNone;
}

void NetLine::DrainBefore(int64_t deadlineUs) {
  std::string data;
  std::vector<rfc2217::Said> said;
  while (!lost_ && Receive(std::min(deadlineUs, MonotonicUs() + kBannerQuietUs), data, said)) {
    data.clear();
    said.clear();
  }
}

bool NetLine::Receive(int64_t deadlineUs, std::string& data, std::vector<rfc2217::Said>& said) {
  std::array<uint8_t, kReadChunk> chunk{};
  for (;;) {
    const ssize_t n = channel_->Read(chunk.data(), chunk.size());
    if (n == 0) {
      lost_ = true;
      return false;
    }
    if (n > 0) {
      const size_t before = said.size();
      if (!rfc2217_) {
        data.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(n));
        return true;
      }
      for (ssize_t i = 0; i < n; ++i)
        decoder_.Feed(chunk[static_cast<size_t>(i)], data, said);
      for (size_t i = before; i < said.size(); ++i)
        if (const std::string answer = rfc2217::Answer(said[i]); !answer.empty()) Send(answer);
      return true;
    }
    if (!Ready(fd_, POLLIN, deadlineUs)) return false;
  }
}

bool NetLine::Send(const std::string& bytes) {
  const std::lock_guard lock(sendMutex_);
  const int64_t deadline = MonotonicUs() + kSendWaitUs;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = channel_->Write(bytes.data() + done, bytes.size() - done);
    if (n == 0) {
      lost_ = true;
      return false;
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (!Ready(fd_, POLLOUT, deadline)) {
      lost_ = true;  // the server takes nothing: the connection is as good as gone
      return false;
    }
  }
  return true;
}

bool NetLine::SendByte(uint8_t b) {
  if (!channel_ || lost_) return false;
  using namespace rfc2217;
  if (rfc2217_ && !modemLinesUp_) {
    const std::string on(1, static_cast<char>(kDtrOn));
    const std::string rts(1, static_cast<char>(kRtsOn));
    if (!Send(ComPortCommand(kSetControl, on) + ComPortCommand(kSetControl, rts))) return false;
    modemLinesUp_ = true;
  }
  pace_.WaitForHoldingRegister();
  if (!Send(rfc2217_ ? Escaped(b) : std::string(1, static_cast<char>(b)))) return false;
  pace_.Sent();
  return true;
}

void NetLine::Take(const std::string& bytes) {
  for (char c : bytes)
    ring_.Push(static_cast<uint8_t>(c));
}

void NetLine::ReceiveLoop() {
  std::string data;
  std::vector<rfc2217::Said> said;
  for (;;) {
    // Once the connection is gone only the wake-up of Close is awaited.
    std::array<pollfd, 2> fds = {{{wakeFd_, POLLIN, 0}, {lost_ ? -1 : fd_.load(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno != EINTR) lost_ = true;
      continue;
    }
    if ((fds[0].revents & POLLIN) != 0) return;
    if (fds[1].revents == 0) continue;
    // Everything that is there now, without waiting for more.
    while (Receive(0, data, said)) {
      Take(data);
      data.clear();
      said.clear();
    }
    Take(data);
    data.clear();
    said.clear();
  }
}

void NetLine::Close() {
  if (!channel_) return;
  if (receiver_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(wakeFd_, &one, sizeof one);
    receiver_.join();
    uint64_t drained = 0;
    [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &drained, sizeof drained);
  }
  if (modemLinesUp_ && !lost_) {
    using namespace rfc2217;
    Send(ComPortCommand(kSetControl, std::string(1, static_cast<char>(kDtrOff))) +
         ComPortCommand(kSetControl, std::string(1, static_cast<char>(kRtsOff))));
  }
  channel_->SayClose();
  fd_ = -1;
  channel_.reset();
}

void NetLine::ReleaseOnSignal() {
  const int fd = fd_;
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace trimlex
