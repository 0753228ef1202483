// Bytes that a terminal would take as commands, arriving in a file name and in a line the
// programmer sends: on the Screen they are CP437 glyphs, and the real terminal renderer passes
// none of them on raw.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "buffers/hex_reader.h"
#include "buffers/rom_buffer.h"
#include "host/terminal.h"
#include "host/testing/headless.h"
#include "ops/read_device.h"
#include "tests/faults/faults_support.h"

namespace trimlex::test {
namespace {

// A terminal command that sets the window title and one that clears the screen.
constexpr std::string_view kPayload = "\x1B]0;X\x07\x1B[2J";

// What the renderer writes to a terminal on a pseudo-terminal for `screen`, after a first
// flush of a blank screen (the renderer's own start-up sequences).
std::string Rendered(const Screen& screen) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  winsize size{};
  size.ws_col = kScreenCols;
  size.ws_row = kScreenRows;
  ioctl(slave, TIOCSWINSZ, &size);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string out;
  const auto drain = [&] {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    return got;
  };
  {
    const std::unique_ptr<Terminal> terminal = Terminal::Start(slave, slave, "xterm-256color");
    EXPECT_NE(terminal, nullptr);
    if (terminal) {
      Screen blank;
      terminal->Flush(blank);
      drain();
      Screen copy = screen;
      copy.MarkAllDirty();
      terminal->Flush(copy);
      out = drain();
    }
  }
  close(slave);
  close(master);
  return out;
}

void ExpectNoPayloadReachesTheTerminal(const Screen& screen) {
  const std::string out = Rendered(screen);
  EXPECT_NE(out.find("\u2190]0;X\u2022\u2190["), std::string::npos) << "drawn as glyphs";
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_EQ(out.find("\x1B]"), std::string::npos);
  EXPECT_EQ(out.find("\x1B[2J"), std::string::npos);
}

TEST(EscapeInjection, AFileNameOnTheStatusLineIsDrawnAsGlyphs) {
  TempCurrentDir dir;
  TestProgram tp;
  const std::string name = "A" + std::string(kPayload) + ".HEX";
  dir.WriteFile(name, ":0100000012ED\r\n:00000001FF\r\n");
  tp.p().Shell.HexFileName = name;
  ReadHexFile(tp.p().Buffers());
  ShowBufferStatus(tp.p().Con, tp.p().Buf);
  EXPECT_EQ(BytesAt(tp.screen(), 21, 25, static_cast<int>(kPayload.size())), kPayload);
  ExpectNoPayloadReachesTheTerminal(tp.screen());
}

TEST(EscapeInjection, AReadLineFromTheProgrammerIsDrawnAsGlyphs) {
  FaultSim s;
  s.Peer.Inject(":40" + std::string(kPayload) + "\n");
  Screen shown;  // as the flush question after the failed read finds it
  s.Tp.keys().WhenAsked([&] { shown = s.Tp.screen(); });
  s.Tp.keys().Type("N");
  ReadDevice(s.p().Ops());
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(BytesAt(shown, 56, 24, 11), ":40" + std::string(kPayload.substr(0, 8)));
  ExpectNoPayloadReachesTheTerminal(shown);
}

}  // namespace
}  // namespace trimlex::test
