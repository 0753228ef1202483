/*
 * Checks that in-place upper-casing changes ASCII letters and leaves other bytes alone.
 */
#include "host/upper_case.h"

#include <gtest/gtest.h>

#include <string>

namespace trimlex {
namespace {

TEST(UpperCase, TouchesOnlyAsciiLetters) {
  std::string s = "prog.hex/ä1z";
  UpperCaseInPlace(s);
  EXPECT_EQ(s, "PROG.HEX/ä1Z");
}

}  // namespace
}  // namespace trimlex
