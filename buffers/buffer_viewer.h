#pragma once
// The buffer viewer (F8) and the encryption file menu with buffer encryption.

#include <cstdint>

namespace trimlex {

struct Program;

void BufferViewer(Program& p);
void DrawViewerMenu(Program& p);
void DrawPage(Program& p, int32_t address);
void ReadFileMenu(Program& p);
void CryptBuffer(Program& p);

}  // namespace trimlex
