// Which --log values name a database server, and which of those are refused before any
// connection: a password in the URI, in either of its spellings, and a URI the client library
// cannot read; the refusal never repeats the URI.

#include "log/floor_target.h"

#include <gtest/gtest.h>

namespace trimlex::prodlog {
namespace {

TEST(FloorTarget, OnlyConnectionUrisNameAServer) {
  const std::pair<const char*, bool> cases[] = {
      {"postgresql://floor.example/trimlex", true},
      {"postgres://floor.example/trimlex", true},
      {"postgresql://?service=floor", true},
      {"/var/lib/trimlex9/production.db", false},
      {"production.db", false},
      {"postgresql.db", false},
      {"service=floor", false},
  };
  for (const auto& [target, server] : cases)
    EXPECT_EQ(IsServerTarget(target), server) << target;
}

TEST(FloorTarget, AUriWithAPasswordOrUnreadableIsRefusedWithoutRepeatingIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://floor.example/trimlex?sslmode=verify-full", ""},
      {"postgresql://bench@floor.example:5433/trimlex", ""},
      {"postgresql:///trimlex?host=/run/floor&user=bench", ""},
      {"postgresql://?service=floor", ""},
      {"postgresql://bench:s3cret@floor.example/trimlex", "holds a password"},
      {"postgresql://floor.example/trimlex?user=bench&password=s3cret", "holds a password"},
      {"postgresql://floor.example/trimlex?s3cret=1", "cannot be read"},
      {"postgresql://bench:s3cret%zz@floor.example/trimlex", "cannot be read"},
  };
  for (const auto& [target, refusal] : cases) {
    const std::string got = CheckServerTarget(target);
    if (*refusal == '\0') {
      EXPECT_EQ(got, "") << target;
    } else {
      EXPECT_NE(got.find(refusal), std::string::npos) << target << ": " << got;
      EXPECT_EQ(got.find("s3cret"), std::string::npos) << got;
    }
  }
}

}  // namespace
}  // namespace trimlex::prodlog
