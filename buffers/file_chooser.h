#pragma once
// Choosing a ".HEX" or ".ENC" file by typing its name or picking it from the directory list,
// and the one-line editor used for file names.

#include <string>
#include <string_view>

namespace trimlex {

struct Program;

void ChooseFile(Program& p, std::string& name, std::string_view extension);
void InputLine(Program& p, std::string& text, int helpTopic);
void ReportFileNotFound(Program& p, std::string& name, bool clearPreset);
void ReportExtensionRequired(Program& p, std::string_view extension);

}  // namespace trimlex
