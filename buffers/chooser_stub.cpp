// Placeholders until the file chooser, the buffer viewer and buffer encryption land.
#include "buffers/buffer_viewer.h"
#include "buffers/file_chooser.h"
#include "shell/program.h"

namespace trimlex {
void ChooseFile(Program&, std::string&, std::string_view) {}
void InputLine(Program&, std::string& text, int) {
  text.clear();
}
void ReportFileNotFound(Program&, std::string& name, bool) {
  name.clear();
}
void ReportExtensionRequired(Program&, std::string_view) {}
void BufferViewer(Program&) {}
void DrawViewerMenu(Program&) {}
void DrawPage(Program&, int32_t) {}
void ReadFileMenu(Program&) {}
void CryptBuffer(Program&) {}
}  // namespace trimlex
