#pragma once
// Reading and writing Intel HEX files: the ".HEX" image reader, the ".ENC" table reader and the
// writer of the buffer with its ten-line header.

#include <string>
#include <string_view>

namespace trimlex {

struct Program;

void ReadHexFile(Program& p);
void ReadEncFile(Program& p);

// Completes a typed name: upper case, and the default extension when it has none.
void NormalizeFileName(std::string& name, std::string_view defaultExtension);
std::string CentreText(std::string_view text);
void SaveBufferToFile(Program& p);

}  // namespace trimlex
