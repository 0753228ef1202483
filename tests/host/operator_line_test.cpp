/*
 * Feeds ReadOperatorLine from a pipe and checks how lines, the end of the input and signals come
 * out of it. The handler stores the signal's number in gNoted, which the function under test gets
 * as an argument; the fixture sets it back to 0 before each test.
 */
#include "host/operator_line.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace trimlex {
namespace {

std::atomic<int> gNoted{0};

extern "C" void NoteForTest(int sig) {
  gNoted = sig;
}

// A pipe for the operator's input and SIGINT noted by a handler without SA_RESTART, as the
// batch commands install it; both undone at the end.
class OperatorLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    struct sigaction sa {};
    sa.sa_handler = NoteForTest;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_);
    gNoted = 0;
  }
  void TearDown() override {
    sigaction(SIGINT, &old_, nullptr);
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Type(const std::string& text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    close(fds_[1]);
    // Marks the end as closed so that TearDown does not close the same number a second time.
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  struct sigaction old_ {};
};

TEST_F(OperatorLineTest, ReadsLinesOneByOneAndThenTheEnd) {
  // Only the newline is cut off: the carriage return stays, and text without a newline at the end
  // still counts as a line.
  Type("\nq\r\nlast");
  CloseInput();
  std::vector<std::string> lines;
  std::string line;
  while (ReadOperatorLine(fds_[0], gNoted, line) == LineRead::Line)
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "q\r", "last"}));
}

TEST_F(OperatorLineTest, ANotedSignalEndsTheWaitBeforeAnythingIsRead) {
  Type("\n");
  gNoted = SIGTERM;
  std::string line;
  EXPECT_EQ(ReadOperatorLine(fds_[0], gNoted, line), LineRead::Signal);
  gNoted = 0;
  EXPECT_EQ(ReadOperatorLine(fds_[0], gNoted, line), LineRead::Line);  // the line is still there
}

TEST_F(OperatorLineTest, ASignalDuringTheWaitEndsItWithoutALine) {
  const pthread_t waiter = pthread_self();
  std::thread interrupter([waiter] {
    // Gives the other thread time to block. pthread_kill then aims at that thread, so the signal
    // interrupts its wait and not this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(waiter, SIGINT);
  });
  std::string line;
  const LineRead read = ReadOperatorLine(fds_[0], gNoted, line);
  interrupter.join();
  EXPECT_EQ(read, LineRead::Signal);
  EXPECT_EQ(gNoted.load(), SIGINT);
}

}  // namespace
}  // namespace trimlex
