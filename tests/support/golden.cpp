#include "tests/support/golden.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/testing/headless.h"

namespace trimlex::test {
namespace {

constexpr uint8_t kPlainAttr = 0x07;  // light grey on black: the screen's own colours
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kColourNames[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

std::string RowLabel(int y) {
  char label[4];
  std::snprintf(label, sizeof label, "%02d", y);
  return label;
}

std::string Framed(int y, const std::string& cells) {
  return RowLabel(y) + "|" + cells + "|\n";
}

std::string AttrName(uint8_t attr) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", attr);
  std::string name = std::string(hex) + " ";
  if (attr & 0x80) name += "blinking ";
  name += std::string(kColourNames[attr & 0x0F]) + " on " +
          std::string(kColourNames[(attr >> 4) & 0x07]);
  return name;
}

// The symbols of the attribute layer. A colour on black that does not blink always has the
// same symbol, its palette number in hexadecimal ('.' for the plain light grey), so that a
// change in one place leaves the rest of the layer alone; any other attribute has a lower-case
// letter in the order such attributes first appear, row by row.
struct AttrKey {
  std::vector<uint8_t> Used;    // every attribute seen
  std::vector<uint8_t> Others;  // those with a letter, in order of appearance

  static bool OnBlack(uint8_t attr) { return (attr & 0xF0) == 0; }
  static char OnBlackSymbol(uint8_t attr) {
    return attr == kPlainAttr ? '.' : "0123456789ABCDEF"[attr];
  }

  char LetterOf(uint8_t attr) const {
    const size_t i =
        static_cast<size_t>(std::find(Others.begin(), Others.end(), attr) - Others.begin());
    return i < kLetters.size() ? kLetters[i] : '~';  // '~': more attributes than letters
  }

  char SymbolOf(uint8_t attr) {
    if (std::find(Used.begin(), Used.end(), attr) == Used.end()) {
      Used.push_back(attr);
      if (!OnBlack(attr)) Others.push_back(attr);
    }
    return OnBlack(attr) ? OnBlackSymbol(attr) : LetterOf(attr);
  }

  // The attributes on black by palette number, then the lettered ones.
  std::string Legend() const {
    std::string out;
    for (int attr = 0; attr < 16; ++attr)
      if (std::find(Used.begin(), Used.end(), attr) != Used.end())
        out += std::string(1, OnBlackSymbol(static_cast<uint8_t>(attr))) + " " +
               AttrName(static_cast<uint8_t>(attr)) + "\n";
    for (uint8_t attr : Others)
      out += std::string(1, LetterOf(attr)) + " " + AttrName(attr) + "\n";
    return out;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The glyphs of a UTF-8 line, one string each.
std::vector<std::string> Glyphs(const std::string& line) {
  std::vector<std::string> glyphs;
  for (unsigned char c : line) {
    if ((c & 0xC0) != 0x80 || glyphs.empty())
      glyphs.emplace_back(1, static_cast<char>(c));
    else
      glyphs.back().push_back(static_cast<char>(c));
  }
  return glyphs;
}

bool IsScreenRow(const std::string& line) {
  return line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) && line[2] == '|';
}

// A line of '^' under the glyphs that differ and, on a screen row, the columns they span.
std::string Marks(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = Glyphs(expected);
  const std::vector<std::string> a = Glyphs(actual);
  constexpr size_t kFrame = 3;  // "NN|" before column 1
  std::string marks;
  size_t first = 0, last = 0;
  for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const bool differs = i >= e.size() || i >= a.size() || e[i] != a[i];
    marks += differs ? '^' : ' ';
    if (differs && i >= kFrame) {
      if (first == 0) first = i - kFrame + 1;
      last = i - kFrame + 1;
    }
  }
  while (!marks.empty() && marks.back() == ' ')
    marks.pop_back();
  if (first == 0 || !IsScreenRow(expected) || !IsScreenRow(actual)) return marks;
  return marks + "  column" +
         (first == last ? " " + std::to_string(first)
                        : "s " + std::to_string(first) + "-" + std::to_string(last));
}

// A dump cut into its parts; the cursor line is a part of its own.
struct Parts {
  std::vector<std::string> Text, Attributes, Legend, Cursor;
};

Parts Split(const std::string& dump) {
  Parts parts;
  std::vector<std::string>* into = nullptr;
  for (const std::string& line : Lines(dump)) {
    if (line == "text")
      into = &parts.Text;
    else if (line == "attributes")
      into = &parts.Attributes;
    else if (line == "legend")
      into = &parts.Legend;
    else if (line.starts_with("cursor"))
      parts.Cursor.push_back(line);
    else if (into != nullptr)
      into->push_back(line);
  }
  return parts;
}

// Each line of a part that differs, expected above actual, with the differences marked.
std::string LinesDiffering(std::string_view part, const std::vector<std::string>& e,
                           const std::vector<std::string>& a) {
  std::string out;
  for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const std::string want = i < e.size() ? e[i] : "(no line)";
    const std::string got = i < a.size() ? a[i] : "(no line)";
    if (want == got) continue;
    out += "  " + std::string(part) + ":\n";
    out += "    expected " + want + "\n";
    out += "    actual   " + got + "\n";
    out += "             " + Marks(want, got) + "\n";
  }
  return out;
}

// The legend entries found in one dump only.
std::string LegendDiffering(const std::vector<std::string>& e, const std::vector<std::string>& a) {
  std::string out;
  for (const std::string& line : e)
    if (std::find(a.begin(), a.end(), line) == a.end()) out += "  legend, gone: " + line + "\n";
  for (const std::string& line : a)
    if (std::find(e.begin(), e.end(), line) == e.end()) out += "  legend, new:  " + line + "\n";
  return out;
}

std::string Difference(const std::string& expected, const std::string& actual) {
  const Parts e = Split(expected);
  const Parts a = Split(actual);
  const std::string out = LinesDiffering("text", e.Text, a.Text) +
                          LinesDiffering("attributes", e.Attributes, a.Attributes) +
                          LegendDiffering(e.Legend, a.Legend) +
                          LinesDiffering("cursor", e.Cursor, a.Cursor);
  return out.empty() ? "  the fixture is not in the form of a dump\n" : out;
}

bool UpdateWanted() {
  const char* value = std::getenv("TRIMLEX_UPDATE_GOLDEN");
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

}  // namespace

std::string GoldenDump(const Screen& screen) {
  std::string out = "text\n";
  for (int y = 1; y <= kScreenRows; ++y)
    out += Framed(y, TextAt(screen, 1, y, kScreenCols));
  out += "attributes\n";
  AttrKey key;
  for (int y = 1; y <= kScreenRows; ++y) {
    std::string symbols;
    for (int x = 1; x <= kScreenCols; ++x)
      symbols += key.SymbolOf(screen.At(x, y).Attr);
    out += Framed(y, symbols);
  }
  out += "legend\n" + key.Legend();
  out += "cursor " + std::to_string(screen.CursorX()) + "," + std::to_string(screen.CursorY()) +
         (screen.CursorVisible() ? " shown" : " hidden") + "\n";
  return out;
}

::testing::AssertionResult MatchesGolden(const Screen& screen, std::string_view name) {
  const std::filesystem::path path =
      std::filesystem::path(TRIMLEX_FIXTURES) / "screens" / (std::string(name) + ".txt");
  const std::string actual = GoldenDump(screen);
  if (UpdateWanted()) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return ::testing::AssertionFailure()
           << "no golden screen " << path << " (TRIMLEX_UPDATE_GOLDEN=1 writes it); the screen:\n"
           << actual;
  std::ostringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from the golden screen " << path
                                       << " (TRIMLEX_UPDATE_GOLDEN=1 takes the new one over):\n"
                                       << Difference(expected.str(), actual);
}

}  // namespace trimlex::test
