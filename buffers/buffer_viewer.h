#pragma once
// The buffer viewer (F8); with `encrypting` it offers the (de)encryption of the buffer.

#include <cstdint>

namespace trimlex {

class Console;
struct BufferContext;
struct BufferState;

void BufferViewer(const BufferContext& c, bool encrypting);
void DrawViewerMenu(Console& con, const BufferState& buf, bool encrypting);
// The page of the buffer that holds `address`, kept within the first `romSize` bytes.
void DrawPage(Console& con, const BufferState& buf, int32_t romSize, int32_t address);

}  // namespace trimlex
