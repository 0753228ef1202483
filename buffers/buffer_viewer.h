#pragma once
// The buffer viewer (F8) and the encryption file menu with buffer encryption.

#include <cstdint>
#include <string>

namespace trimlex {

struct Program;

void BufferViewer(Program& p);
void DrawViewerMenu(Program& p);
void DrawPage(Program& p, int32_t address);
void ReadFileMenu(Program& p);
void CryptBuffer(Program& p);
// The progress of CryptBuffer at `address`: a blank, the percentage in three columns, "%".
std::string CryptProgressText(int32_t address, int32_t romSize);

}  // namespace trimlex
