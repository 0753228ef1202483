#pragma once
// The ROM and encryption buffers: flushing, the statistics of the ROM image and the buffer
// status line on row 25.

#include <string>
#include <string_view>

namespace trimlex {

struct Program;

void FlushRomBuffer(Program& p);
void ClearEncryptionBuffer(Program& p);
void ComputeBufferStatistics(Program& p);
void RefreshChecksumText(Program& p);
void ShowBufferStatus(Program& p);
// The text after the last separator ("\" or "/"), prefixed with "...\"; a name without a
// separator unchanged.
std::string ShortFileName(std::string_view path);

}  // namespace trimlex
