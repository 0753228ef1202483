#pragma once
// A fresh program over the headless host: virtual time, scripted keys, a recording speaker and,
// unless a test attaches another line, a serial line with nothing behind it.

#include <functional>
#include <memory>
#include <string>

#include "host/testing/headless.h"
#include "host/testing/unconnected_line.h"
#include "shell/program.h"

namespace trimlex::test {

struct TestProgram {
  explicit TestProgram(SerialLine* line = nullptr)
      : Unconnected(Host.Ring), Program(Host.Console, line != nullptr ? *line : Unconnected) {
    Program.Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
    Program.Buf.EncryptionBuffer.fill(0xFF);
  }
  HeadlessHost Host;
  UnconnectedLine Unconnected;
  trimlex::Program Program;

  trimlex::Program& p() { return Program; }
  Screen& screen() { return Host.Screen; }
  ScriptedKeyboard& keys() { return Host.Keyboard; }
  std::string Text(int x, int y, int length) const { return TextAt(Host.Screen, x, y, length); }
  std::string Row(int y) const { return TextAt(Host.Screen, 1, y, kScreenCols); }
  uint8_t AttrAt(int x, int y) const { return Host.Screen.At(x, y).Attr; }
};

// A chip operation as a step on the whole program: run on the program's view of one operation.
template <typename Result>
std::function<void(Program&)> OnProgram(Result (*operation)(const OpContext&)) {
  return [operation](Program& p) { operation(p.Ops()); };
}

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
