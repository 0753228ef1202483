#pragma once
// A fresh program over the headless host: virtual time, scripted keys, a recording speaker and,
// unless a test attaches another line, a serial line with nothing behind it.

#include <memory>
#include <string>

#include "host/headless.h"
#include "host/unconnected_line.h"
#include "shell/program.h"

namespace trimlex::test {

struct TestProgram {
  explicit TestProgram(SerialLine* line = nullptr)
      : unconnected(host.ring), program(host.console, line != nullptr ? *line : unconnected) {
    program.buf.RomBuffer.assign(kRomBufferSize, 0xFF);
    program.buf.EncryptionBuffer.fill(0xFF);
  }
  HeadlessHost host;
  UnconnectedLine unconnected;
  Program program;

  Program& p() { return program; }
  Screen& screen() { return host.screen; }
  ScriptedKeyboard& keys() { return host.keyboard; }
  std::string Text(int x, int y, int length) const { return TextAt(host.screen, x, y, length); }
  std::string Row(int y) const { return TextAt(host.screen, 1, y, kScreenCols); }
  uint8_t AttrAt(int x, int y) const { return host.screen.At(x, y).attr; }
};

// A temporary directory that becomes the current directory for the life of the object.
class TempCurrentDir {
 public:
  TempCurrentDir();
  ~TempCurrentDir();
  TempCurrentDir(const TempCurrentDir&) = delete;
  TempCurrentDir& operator=(const TempCurrentDir&) = delete;
  const std::string& path() const { return path_; }
  void WriteFile(const std::string& name, const std::string& content) const;
  std::string ReadFile(const std::string& name) const;

 private:
  std::string previous_;
  std::string path_;
};

}  // namespace trimlex::test
