#pragma once
// Arguments, device paths and file names shown in messages: every byte that a terminal could
// take as a control (C0, DEL, C1 and bytes that are no valid UTF-8) is written as \xHH, and a
// backslash as \\, so the text can neither move the cursor nor be misread.

#include <string>
#include <string_view>

namespace trimlex {

std::string EscapeControls(std::string_view text);

}  // namespace trimlex
