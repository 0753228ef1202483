// Which --log values name a database server (a URI or a connection string, never a file), and
// which of those are refused before any connection: a password in the URI or string, in any of
// its spellings, and one the client library cannot read; the refusal never repeats the URI.

#include "log/floor_target.h"

#include <gtest/gtest.h>

namespace trimlex::prodlog {
namespace {

TEST(FloorTarget, ConnectionUrisAndStringsNameAServer) {
  const std::pair<const char*, bool> cases[] = {
      {"postgresql://floor.example/trimlex", true},
      {"postgres://floor.example/trimlex", true},
      {"postgresql://?service=floor", true},
      {"/var/lib/trimlex9/production.db", false},
      {"production.db", false},
      {"postgresql.db", false},
      {"service=floor", true},
      {"host=/tmp/sock password=s3cret", true},
      {"  host = floor.example dbname=trimlex", true},
      {"./host=floor.db", false},
      {"logs/a=b.db", false},
      {"=floor", false},
      {"", false},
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
      {"host=/run/floor dbname=trimlex user=bench", ""},
      {"service=floor", ""},
      {"host=/tmp/sock password=s3cret", "holds a password"},
      {"host=/tmp/sock password = 's3cret x'", "holds a password"},
      {"host=floor dbname=postgresql://bench:s3cret@floor/trimlex", "holds a password"},
      {"dbname='host=floor password=s3cret'", "holds a password"},
      {"host=/tmp/sock s3cret=1", "cannot be read"},
      {"host='/tmp/sock s3cret", "cannot be read"},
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
