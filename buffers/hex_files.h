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
// Appends the ten header lines of a saved file (each ended by CR LF) to `file`.
void WriteHexHeader(Program& p, std::string& file, std::string_view name);
// Asks for a name on row 22 and saves the buffer under it.
void SaveBufferToFile(Program& p);
// Saves the buffer under a typed name: completes it, asks before overwriting, writes the file
// and makes it the buffer's source.
void SaveBufferAs(Program& p, std::string name);

}  // namespace trimlex
