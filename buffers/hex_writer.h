#pragma once
// Saving the buffer as an Intel HEX file with its ten-line header, from the buffer screen.

#include <string>
#include <string_view>

namespace trimlex {

struct BufferContext;

// Completes a typed name: upper case, and the default extension when it has none.
void NormalizeFileName(std::string& name, std::string_view defaultExtension);
// Asks for a name on row 22 and saves the buffer under it.
void SaveBufferToFile(const BufferContext& c);
// Saves the buffer under a typed name: completes it, asks before overwriting, writes the file
// and makes it the buffer's ".HEX" file.
void SaveBufferAs(const BufferContext& c, std::string name);

}  // namespace trimlex
