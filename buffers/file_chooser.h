#pragma once
// Choosing a ".HEX" or ".ENC" file by typing its name or picking it from the directory list,
// and the one-line editor used for file names.

#include <string>
#include <string_view>

#include "ui/help_topic.h"

namespace trimlex {

struct BufferContext;
struct Ui;

// What a chosen name is for: a file read into its buffer at once (it becomes the buffer's file
// name of the context), or a name stored for later (the start-up file of the configuration),
// which need not exist yet. True when a name was chosen, false when the chooser was left.
enum class ChoiceMode { Read, NameOnly };
bool ChooseFile(const BufferContext& c, std::string& name, std::string_view extension,
                ChoiceMode mode);
// Edits `text` on the screen from the cursor; true when the user asked for the file list (Tab or
// the right arrow) rather than ending the name.
bool InputLine(const Ui& ui, std::string& text, HelpTopic helpTopic);
void ReportFileNotFound(const Ui& ui, std::string& name);
void ReportExtensionRequired(const Ui& ui, std::string_view extension);

}  // namespace trimlex
