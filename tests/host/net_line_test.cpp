/*
 * Checks the network side of the host's line code from the bottom up: port names, the bytes and
 * decoder of the COM port option, then whole lines against real sockets on 127.0.0.1. FakeServer
 * accepts connections on its own thread and runs a callback for them; ComPortServer builds on it,
 * decoding what the client sends and answering its commands. The tests open a line by the server's
 * name, send bytes through it and read what arrives from a ReceiveRing. What the server's thread
 * records is shared with the test under a mutex, so the tests poll with WaitFor before they
 * compare.
 */
#include "host/net_line.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/named_line.h"
#include "host/net_port_name.h"
#include "host/posix_serial_line.h"
#include "host/receive_ring.h"
#include "host/rfc2217.h"
#include "tests/support/pty_line.h"

namespace trimlex {
namespace {

using test::Drain;
using test::WaitFor;
namespace r = rfc2217;

// The top three bits are 7 for 9600 baud and the low two are 3 for eight data bits; 0x04 and 0x08
// are clear, so there is one stop bit and no parity.
constexpr uint8_t k9600N81 = 0xE3;

// Takes ints so that values above 127 need no cast at the call, and appends byte by byte so that a
// zero inside does not end the string.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values)
    s += static_cast<char>(v);
  return s;
}

TEST(NetPortName, ReadsTheFourSchemesAndRefusesWhatIsNoHostAndPort) {
  struct Case {
    const char* Name;
    bool Rfc2217;
    bool Tls;
    const char* Host;
    const char* Port;
    const char* CaFile;
  };
  const Case valid[] = {
      {"rfc2217://bench7:4001", true, false, "bench7", "4001", ""},
      {"TCP://10.1.2.3:23", false, false, "10.1.2.3", "23", ""},
      {"rfc2217+tls://[::1]:4001", true, true, "::1", "4001", ""},
      {"tcp+tls://ts.floor:65535?ca=/etc/floor/ca.pem", false, true, "ts.floor", "65535",
       "/etc/floor/ca.pem"},
  };
  for (const Case& c : valid) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(IsNetPortName(c.Name));
    std::string problem;
    const auto n = ParseNetPortName(c.Name, problem);
    ASSERT_TRUE(n.has_value()) << problem;
    EXPECT_EQ(n->Rfc2217, c.Rfc2217);
    EXPECT_EQ(n->Tls, c.Tls);
    EXPECT_EQ(n->Host, c.Host);
    EXPECT_EQ(n->Port, c.Port);
    EXPECT_EQ(n->CaFile, c.CaFile);
  }
  const char* invalid[] = {
      "tcp://host",                     // no port
      "tcp://host:0",                   // port out of range
      "tcp://host:65536",               //
      "tcp://host:023",                 // not how a port is written
      "tcp://:4001",                    // no host
      "tcp://::1:4001",                 // IPv6 without brackets
      "tcp://[::1]4001",                //
      "tcp://user@host:4001",           // nothing but a host
      "tcp://host:4001/path",           //
      "tcp://host:4001?ca=x.pem",       // a CA file only for TLS
      "tcp+tls://host:4001?ca=",        //
      "tcp+tls://host:4001?verify=no",  //
  };
  for (const char* name : invalid) {
    SCOPED_TRACE(name);
    // Recognition goes by the scheme alone, so a malformed name still counts as a network port and
    // its mistake is reported by the parser, with the full name in the problem text.
    EXPECT_TRUE(IsNetPortName(name));
    std::string problem;
    EXPECT_FALSE(ParseNetPortName(name, problem));
    EXPECT_NE(problem.find(name), std::string::npos) << problem;
  }
  // A single slash after the colon, or a scheme other than the four, makes it no network name.
  for (const char* device : {"/dev/ttyUSB0", "/COM1", "tcp:/host:1", "telnet://host:23", ""})
    EXPECT_FALSE(IsNetPortName(device)) << device;
}

TEST(Rfc2217, TheLineFormatAndDataGoOutInTheOptionsOwnBytes) {
  EXPECT_EQ(r::LineFormat(k9600N81),
            Bytes({255, 250, 44, 1, 0, 0,   0x25, 0x80, 255, 240,  // 9600 baud
                   255, 250, 44, 2, 8, 255, 240,                   // 8 data bits
                   255, 250, 44, 3, 1, 255, 240,                   // no parity
                   255, 250, 44, 4, 1, 255, 240,                   // one stop bit
                   255, 250, 44, 5, 1, 255, 240}));                // no flow control
  // 300 baud, 7 data bits, even parity, two stop bits.
  EXPECT_EQ(r::LineFormat(0x5E).substr(10), Bytes({255, 250, 44, 2, 7, 255, 240,  //
                                                   255, 250, 44, 3, 3, 255, 240,  //
                                                   255, 250, 44, 4, 2, 255, 240,  //
                                                   255, 250, 44, 5, 1, 255, 240}));
  // 255 starts a telnet command, so as data it goes out twice; a byte such as ':' goes out as it
  // is.
  EXPECT_EQ(r::Escaped(0xFF), Bytes({255, 255}));
  EXPECT_EQ(r::Escaped(':'), ":");
  // A value byte 255 is doubled inside a sub-negotiation too.
  EXPECT_EQ(r::SetBaudRate(0x01FF), Bytes({255, 250, 44, 1, 0, 0, 1, 255, 255, 255, 240}));
  // The rate is four bytes, highest first: 0x25 * 256 + 0x80 = 9472 + 128 = 9600. Three bytes are
  // too few and give 0.
  EXPECT_EQ(r::RateOf(Bytes({0, 0, 0x25, 0x80})), 9600u);
  EXPECT_EQ(r::RateOf("abc"), 0u);
}

TEST(Rfc2217, TheDecoderSeparatesDataFromNegotiationAcrossAnySplit) {
  // A banner, the server's negotiation, a data 255, the answer to SET-BAUDRATE (a value with a
  // doubled 255) and a line-state notice among the programmer's bytes.
  const std::string stream =
      "hi" + Bytes({255, 251, 3,    255, 253, 44,  'A', 255, 255, 'B', 255, 250,  44,  101, 0,  0,
                    255, 255, 0x80, 255, 240, 255, 241, 255, 250, 44,  106, 0x60, 255, 240, 'C'});
  // The pair 255 241 is a command without an option and leaves no entry, and the doubled 255
  // inside the rate's answer comes out as one byte.
  const std::vector<r::Said> expected = {{r::kWill, 3, ""},
                                         {r::kDo, 44, ""},
                                         {r::kSb, 101, Bytes({0, 0, 255, 0x80})},
                                         {r::kSb, 106, Bytes({0x60})}};
  // Runs up to size() itself, so the cut also falls before the first and after the last byte; in
  // between it lands inside commands, doubled 255s and sub-negotiations, where the decoder has to
  // remember its place.
  for (size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE(split);
    r::Decoder d;
    std::string data;
    std::vector<r::Said> said;
    for (size_t i = 0; i < split; ++i)
      d.Feed(static_cast<uint8_t>(stream[i]), data, said);
    r::Decoder copy = d;  // the rest in a later read, by a decoder in the same state
    for (size_t i = split; i < stream.size(); ++i)
      copy.Feed(static_cast<uint8_t>(stream[i]), data, said);
    EXPECT_EQ(data, "hiA" + Bytes({255}) + "BC");
    EXPECT_EQ(said, expected);
  }
  // What the client asked for needs no answer; everything else is refused.
  EXPECT_EQ(r::Answer({r::kDo, r::kComPort, ""}), "");
  EXPECT_EQ(r::Answer({r::kWill, r::kSuppressGoAhead, ""}), "");
  EXPECT_EQ(r::Answer({r::kDo, 24, ""}), Bytes({255, r::kWont, 24}));  // terminal type
  EXPECT_EQ(r::Answer({r::kWill, 1, ""}), Bytes({255, r::kDont, 1}));  // echo
  // A server's own refusal gets no reply.
  EXPECT_EQ(r::Answer({r::kWont, r::kBinary, ""}), "");
}

// A terminal server on 127.0.0.1 for one test: each connection it accepts is handed to `serve`
// on the server's thread, which ends when `serve` returns; the connection is then closed.
class FakeServer {
 public:
  explicit FakeServer(std::function<void(int)> serve) : serve_(std::move(serve)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // sin_port is still 0, so the kernel picks a free port; getsockname below reads back which one
    // it was.
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listen_, 4), 0);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    // Started last, when the socket already listens: a client that connects before the thread
    // reaches accept waits in the backlog.
    thread_ = std::thread([this] { Accept(); });
  }
  // Shutting the socket down makes a blocked accept return an error, which ends the thread's loop;
  // the descriptor is closed only after the join because the thread uses it until then. A callback
  // that is still running has to return by itself first, as the join waits for it.
  ~FakeServer() {
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  std::string Name(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
  }
  int Port() const { return port_; }

 private:
  // Serves one connection at a time: a second client gets no answer until the callback for the
  // first has returned.
  void Accept() {
    for (;;) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      serve_(fd);
      ::close(fd);
    }
  }
  std::function<void(int)> serve_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Reads what the client sends until `done` holds of all of it, or 2 s pass.
std::string ReadUntil(int fd, const std::function<bool(const std::string&)>& done) {
  std::string got;
  char chunk[256];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done(got) && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Waits in steps of 20 ms so that `done` is asked again even when no bytes come; it may depend
    // on a flag set by another thread, such as hangUp below.
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // The client has closed or the read failed: the caller gets what came so far.
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

// MSG_NOSIGNAL turns a send to a client that has gone into an ignored error; without it SIGPIPE
// would end the whole test program.
void Say(int fd, const std::string& bytes) {
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

TEST(NetLine, ARawPortDropsTheBannerCarriesEveryByteAndGoesQuietWhenTheServerGoes) {
  std::mutex mutex;
  std::string heard;
  std::atomic<bool> hangUp{false};
  // Declared after the variables its callback captures, so its destructor joins the thread before
  // they are destroyed.
  FakeServer server([&](int fd) {
    Say(fd, "ser2net port 4001 device /dev/ttyS0\r\n");
    // Holds the data back until the client has sent two bytes, which it does only after Open; sent
    // earlier, the data could be dropped together with the banner.
    ReadUntil(fd, [](const std::string& s) { return s.size() >= 2; });  // "go"
    std::string all;
    for (int b = 0; b < 256; ++b)
      all += static_cast<char>(b);
    Say(fd, all);
    const std::string got =
        ReadUntil(fd, [&](const std::string& s) { return hangUp || s.size() >= 256; });
    const std::lock_guard lock(mutex);
    heard = got;
  });
  ReceiveRing ring;
  NetLine line(ring, server.Name("tcp"));
  const OpenResult opened = line.Open(1, k9600N81);
  ASSERT_TRUE(opened) << OpenFaultText(opened.Fault);
  EXPECT_EQ(opened.Device, server.Name("tcp"));
  EXPECT_FALSE(ring.DataWaiting()) << "the banner came before the line was ours";
  EXPECT_TRUE(line.SendByte('g') && line.SendByte('o'));
  std::string received;
  // Drain takes out of the ring what has come so far, so the pieces are added up over several
  // polls until all 256 are there.
  EXPECT_TRUE(WaitFor([&] { return (received += Drain(ring)).size() >= 256; }));
  EXPECT_EQ(received.size(), 256u);
  for (size_t i = 0; i < received.size(); ++i)
    EXPECT_EQ(static_cast<uint8_t>(received[i]), i) << "byte " << i;
  for (int b = 0; b < 256; ++b)
    ASSERT_TRUE(line.SendByte(static_cast<uint8_t>(b)));
  // heard is filled only when the callback's read has ended, so once it is not empty it is the
  // whole result and not a part of it.
  EXPECT_TRUE(WaitFor([&] {
    const std::lock_guard lock(mutex);
    return !heard.empty();
  }));
  {
    const std::lock_guard lock(mutex);
    ASSERT_EQ(heard.size(), 256u);
    for (size_t i = 0; i < heard.size(); ++i)
      EXPECT_EQ(static_cast<uint8_t>(heard[i]), i) << "byte " << i;
  }
  // The server has closed the connection: sends fail soon, as on a vanished device.
  EXPECT_TRUE(WaitFor([&] { return !line.SendByte('x'); }));
  // TCP can still take a byte after the far end has closed, hence the wait above; once a send has
  // failed, the next must fail too.
  EXPECT_FALSE(line.SendByte('x'));
  line.Close();
  EXPECT_TRUE(line.Open(1, k9600N81)) << "the port opens again";
  // Lets the second connection's callback end without the 256 bytes that the first one received.
  hangUp = true;
  line.Close();
}

TEST(NetLine, APortThatCannotBeReachedSaysWhy) {
  int closedPort = 0;
  {
    // The temporary server is destroyed at the end of this statement, which leaves the number of a
    // port that was free a moment ago.
    closedPort = FakeServer([](int) {}).Port();
  }  // nobody listens there now
  struct Case {
    std::string Name;
    OpenFault Fault;
  };
  // A port out of range, 99999 against a limit of 65535, is reported with the same fault as a host
  // name that does not resolve.
  const Case cases[] = {
      {"tcp://127.0.0.1:" + std::to_string(closedPort), OpenFault::kRefused},
      {"rfc2217://127.0.0.1:" + std::to_string(closedPort), OpenFault::kRefused},
      {"tcp://no-such-host.invalid:4001", OpenFault::kNoHost},
      {"tcp://127.0.0.1:99999", OpenFault::kNoHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ReceiveRing ring;
    NetLine line(ring, c.Name);
    const OpenResult opened = line.Open(1, k9600N81);
    EXPECT_EQ(opened.Fault, c.Fault) << OpenFaultText(opened.Fault);
    EXPECT_EQ(opened.Device, c.Name);
    EXPECT_FALSE(line.SendByte('x'));
  }
}

// A terminal server's port speaking the COM port option: it agrees to the option, answers each
// command (the rate as `rate`), records everything the client sends after the set-up, and ends
// the connection when the client does.
struct ComPortServer {
  // The defaults make a server that cooperates: it agrees to the option and confirms 9600 baud.
  // Passing kDont or another rate makes the client's set-up fail.
  explicit ComPortServer(uint8_t answerTo = r::kDo, uint32_t rate = 9600)
      : Server([this, answerTo, rate](int fd) { Serve(fd, answerTo, rate); }) {}

  void Serve(int fd, uint8_t answerTo, uint32_t rate) {
    Say(fd, "banner\r\n" + r::Negotiation(r::kWill, r::kSuppressGoAhead) +
                r::Negotiation(r::kDo, 24));  // terminal type: the client refuses it
    // One decoder for the whole connection, because a command can be cut anywhere between two
    // reads.
    r::Decoder d;
    std::string data;
    std::vector<r::Said> said;
    char chunk[256];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // Three seconds of silence end the connection, so a client that hangs cannot block the
      // server's destructor for good.
      if (::poll(&p, 1, 3000) <= 0) return;
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      // `said` grows over the whole connection; starting from its old size answers the new entries
      // without answering the earlier ones again.
      const size_t before = said.size();
      for (ssize_t i = 0; i < n; ++i)
        d.Feed(static_cast<uint8_t>(chunk[i]), data, said);
      const std::lock_guard lock(Mutex);
      Data = data;
      for (size_t i = before; i < said.size(); ++i) {
        const r::Said& s = said[i];
        Said.push_back(s);
        if (s.Verb == r::kWill && s.Option == r::kComPort) Say(fd, r::Negotiation(answerTo, 44));
        if (s.Verb != r::kSb) continue;
        // The built command is 255 250 44 1 and then the rate, so four bytes from offset 4 are the
        // rate alone. This holds for rates without a 255 byte, such as 9600 (0, 0, 0x25, 0x80),
        // since a 255 would be doubled. Other commands get back the value they came with.
        const std::string value =
            s.Option == r::kSetBaudRate ? r::SetBaudRate(rate).substr(4, 4) : s.Value;
        // A reply's number is the command's plus the offset, 1 becoming 101 for the rate. The text
        // behind it is plain data, which the client must drop while it is still setting up.
        Say(fd, r::ComPortCommand(static_cast<uint8_t>(s.Option + r::kReplyOffset), value) +
                    "late chatter");
      }
    }
  }
  // Returns a copy made under the lock, as the server's thread may be adding entries meanwhile.
  std::vector<r::Said> Heard() {
    const std::lock_guard lock(Mutex);
    return Said;
  }
  std::string DataHeard() {
    const std::lock_guard lock(Mutex);
    return Data;
  }

  std::mutex Mutex;
  std::vector<r::Said> Said;
  std::string Data;
  FakeServer Server;  // last: its thread stops before the rest goes
};

r::Said Control(uint8_t value) {
  return {r::kSb, r::kSetControl, std::string(1, static_cast<char>(value))};
}

TEST(NetLine, AComPortIsSetToTheLinesFormatAndItsModemLinesFollowTheLocalPorts) {
  ComPortServer s;
  ReceiveRing ring;
  NetLine line(ring, s.Server.Name("rfc2217"));
  const OpenResult opened = line.Open(1, k9600N81);
  ASSERT_TRUE(opened) << OpenFaultText(opened.Fault);
  EXPECT_FALSE(ring.DataWaiting()) << "what came during the set-up is not the programmer's";
  EXPECT_GT(line.Measured().LongestUs, 0);
  ASSERT_TRUE(line.SendByte(':'));
  ASSERT_TRUE(line.SendByte(0xFF));
  ASSERT_TRUE(line.SendByte('Z'));
  // 0xFF travels doubled on the wire and the server's decoder undoes that, so three bytes are
  // expected here and not four.
  EXPECT_TRUE(WaitFor([&] { return s.DataHeard().size() == 3; }));
  EXPECT_EQ(s.DataHeard(), ":" + Bytes({255}) + "Z");
  line.Close();
  // The commands sent by Close may reach the server's thread after Close has returned, so the test
  // waits for the last of them, RTS off, before it compares the list.
  EXPECT_TRUE(WaitFor([&] { return s.Heard().size() >= 2 && s.Heard().back() == Control(12); }));
  std::vector<r::Said> commands;
  for (const r::Said& said : s.Heard())
    if (said.Verb == r::kSb && !(said.Option == r::kSetBaudRate && r::RateOf(said.Value) == 0))
      commands.push_back(said);  // the rate's queries only measure the round trip
  const std::vector<r::Said> expected = {
      {r::kSb, r::kPurgeData, Bytes({1})},
      {r::kSb, r::kSetBaudRate, Bytes({0, 0, 0x25, 0x80})},
      {r::kSb, r::kSetDataSize, Bytes({8})},
      {r::kSb, r::kSetParity, Bytes({1})},
      {r::kSb, r::kSetStopSize, Bytes({1})},
      Control(r::kNoFlowControl),
      Control(r::kDtrOn),  // with the first byte
      Control(r::kRtsOn),
      Control(r::kDtrOff),  // at close
      Control(r::kRtsOff),
  };
  EXPECT_EQ(commands, expected);
  // Kept in one vector because Heard makes a new copy on each call, and find needs both iterators
  // from the same one.
  const std::vector<r::Said> heard = s.Heard();
  EXPECT_NE(std::find(heard.begin(), heard.end(), r::Said{r::kWont, 24, ""}), heard.end())
      << "the terminal type was refused";
}

TEST(NetLine, AServerThatRefusesTheComPortOrItsRateIsNoSerialLine) {
  ComPortServer refuses(r::kDont);
  // Asked for 9600 baud, this server confirms 19200, while the one above declines the option
  // itself. Open reports both as unusable.
  ComPortServer otherRate(r::kDo, 19200);
  for (ComPortServer* s : {&refuses, &otherRate}) {
    ReceiveRing ring;
    NetLine line(ring, s->Server.Name("rfc2217"));
    EXPECT_EQ(line.Open(1, k9600N81).Fault, OpenFault::kUnusable);
    EXPECT_FALSE(line.SendByte('x'));
  }
}

TEST(NamedLine, EachPortOpensTheLineItsNameSays) {
  int closedPort = 0;
  {
    closedPort = FakeServer([](int) {}).Port();
  }
  const std::string net = "tcp://127.0.0.1:" + std::to_string(closedPort);
  ReceiveRing ring;
  // Port 1 takes the first name and port 2 the second; the two different faults below show which
  // kind of line handled each.
  const auto both = MakeNamedLine(ring, net, "/nonexistent/com2");
  EXPECT_EQ(both->Open(1, k9600N81).Fault, OpenFault::kRefused);
  const OpenResult device = both->Open(2, k9600N81);
  EXPECT_EQ(device.Fault, OpenFault::kMissing);
  EXPECT_EQ(device.Device, "/nonexistent/com2");
  EXPECT_FALSE(both->SendByte('x'));
  EXPECT_EQ(&both->Ring(), &ring);

  // When both names are of one kind the result is that kind of line itself, which the casts check
  // by its concrete type.
  const auto devices = MakeNamedLine(ring, "/nonexistent/com1", "/nonexistent/com2");
  EXPECT_NE(dynamic_cast<PosixSerialLine*>(devices.get()), nullptr);
  const auto one = MakeNamedLine(ring, net, net);
  EXPECT_NE(dynamic_cast<NetLine*>(one.get()), nullptr);
}

}  // namespace
}  // namespace trimlex
