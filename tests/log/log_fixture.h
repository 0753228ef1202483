#pragma once
// A production log of known contents in a temporary file, made with the schema's own statements,
// and the local time zone the tests read it in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trimlex::test {

// One record of the fixture: the columns the reports choose and count by; the others get
// fixed values.
struct FixtureRecord {
  std::string Id, StartedUtc, Bench, Lot, Device, Operation, File, Result;
  std::optional<int64_t> FailAddress;
  std::string Reason;
  std::vector<std::string> Steps;  // "step:result", in the order they ran
  std::string JobSha256 = {};      // of the production job it ran for, empty outside one
  std::optional<int64_t> Serial = std::nullopt;
  std::string Cause = {};  // none, as a program from before causes were kept wrote it
  int64_t DurationMs = 1500;
  std::string Signer = {};  // the fingerprint of the key that signed its job, empty: unsigned
};

class FixtureLog {
 public:
  // A log of schema version `version` (the migrations up to this program's, then the version
  // row set), holding `records`.
  explicit FixtureLog(const std::vector<FixtureRecord>& records, int version = -1);
  ~FixtureLog();
  FixtureLog(const FixtureLog&) = delete;
  FixtureLog& operator=(const FixtureLog&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

// Sets TZ to central European time with its summer rules for the life of the object.
class CentralEuropeanTime {
 public:
  CentralEuropeanTime();
  ~CentralEuropeanTime();

 private:
  std::optional<std::string> saved_;
};

}  // namespace trimlex::test
