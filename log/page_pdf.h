#pragma once
// A page of the log's reports printed as PDF by headless Chromium: the page written into a
// private folder made for the print alone, Chromium run on it by its argument vector (no shell)
// with a throw-away profile in that folder, and the PDF it writes there moved to its place by
// the program's own writer, which never follows a symbolic link. As root Chromium runs without
// its sandbox (it refuses to start as root with it); the page it loads is the program's own,
// with no script and nothing from outside.

#include <string>
#include <string_view>

namespace trimlex::prodlog {

// How long a print may take before Chromium is stopped.
inline constexpr int kPrintSeconds = 120;

// Prints `html` to the PDF file `pdfPath`. False, with `problem` in one line, when no Chromium
// is on the PATH, it fails or takes too long, or the PDF cannot be written.
bool PrintToPdf(std::string_view html, const std::string& pdfPath, std::string& problem);

}  // namespace trimlex::prodlog
