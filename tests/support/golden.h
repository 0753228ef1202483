#pragma once
// Golden screen dumps: the whole 80 x 25 screen as a person sees it, kept as a fixture under
// tests/fixtures/screens/NAME.txt that was looked at by eye once. A dump holds
//  - the text: 25 rows of 80 glyphs (the CP437 cells drawn through the code page table),
//  - the attributes: 25 rows of 80 symbols, one a cell, named in a legend: a colour on black
//    is its palette number in hexadecimal ('.' for the plain light grey, 'B' light cyan, 'E'
//    yellow), any other attribute (another background, blinking) a lower-case letter,
//  - where the cursor is and whether it shows.
// Every row is framed as "NN|...|" so that the row number is at hand and no editor strips the
// blanks at its end.
//
// A deliberate change of a screen is taken over in one command, which rewrites the fixtures
// instead of comparing them (then read the change in `git diff` before committing it):
//   TRIMLEX_UPDATE_GOLDEN=1 ctest --preset asan -R Golden

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host/screen.h"

namespace trimlex::test {

// The dump of `screen` in the fixture's form.
std::string GoldenDump(const Screen& screen);

// Success when `screen` dumps as the fixture `name`; otherwise a failure that lists each row
// that differs, expected above actual, with the columns that differ marked. With
// TRIMLEX_UPDATE_GOLDEN=1 in the environment the fixture is written from `screen` instead.
::testing::AssertionResult MatchesGolden(const Screen& screen, std::string_view name);

}  // namespace trimlex::test
