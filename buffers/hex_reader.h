#pragma once
// Reading Intel HEX files: the ".HEX" image into the ROM buffer and the ".ENC" table into the
// encryption buffer, each from the file the context names.

namespace trimlex {

struct BufferContext;

void ReadHexFile(const BufferContext& c);
void ReadEncFile(const BufferContext& c);

}  // namespace trimlex
