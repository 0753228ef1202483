// Writes records to a local production log the way a bench does (one synced transaction per
// record) while the floor sender forwards them to a database server, and prints what the sender
// said and how long the writer's own calls took, as JSON lines on standard output.
//   floor_probe LOG URI [--write N] [--every MS] [--bench NAME] [--drain S] [--no-send]
//   floor_probe LOG URI --copy   copies the server's log into the new file LOG
// Exit 2 when the URI is refused (a password in it).

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/floor_copy.h"
#include "log/floor_sender.h"
#include "log/floor_target.h"
#include "log/operations.h"
#include "log/sqlite_store.h"

namespace {

using namespace trimlex::prodlog;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string Log, Uri, Bench = "probe";
  int Write = 0, EveryMs = 0, DrainS = 5;
  bool Send = true, Copy = false;
};

std::optional<Options> Parse(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Options o;
  o.Log = argv[1];
  o.Uri = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--no-send") {
      o.Send = false;
    } else if (a == "--copy") {
      o.Copy = true;
    } else if (a == "--write" && more) {
      o.Write = std::stoi(argv[++i]);
    } else if (a == "--every" && more) {
      o.EveryMs = std::stoi(argv[++i]);
    } else if (a == "--drain" && more) {
      o.DrainS = std::stoi(argv[++i]);
    } else if (a == "--bench" && more) {
      o.Bench = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return o;
}

std::mutex outGuard;
void Print(const nlohmann::json& j) {
  const std::lock_guard lock(outGuard);
  std::cout << j.dump() << std::endl;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string why = error != nullptr ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(why);
  }
}

std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

// The columns a record of the first schema fills; the later ones keep their defaults.
std::string Columns() {
  std::string list;
  for (size_t i = 0; i < 19; ++i)
    list += (i == 0 ? "" : ", ") + std::string(kOperationColumns[i]);
  return list;
}

// One record of an automatic pass with two steps, the way the embedded log takes it.
void WriteRecord(sqlite3* db, const std::string& bench, int n) {
  char id[40];
  std::snprintf(id, sizeof id, "%08x-%04x-4000-8000-%012d",
                static_cast<unsigned>(std::hash<std::string>{}(bench)),
                static_cast<unsigned>(getpid()) & 0xFFFF, n);
  char started[32];
  std::snprintf(started, sizeof started, "2026-12-25T01:%02d:%02d.%03dZ", n / 60000 % 60,
                n / 1000 % 60, n % 1000);
  Exec(db, "BEGIN IMMEDIATE");
  Exec(db, "INSERT INTO operations (" + Columns() + ") VALUES (" + Quote(id) + ", " +
               Quote(started) + ", 1234, " + Quote(bench) +
               ", 'probe', 'LOT-1', 'COM1', '/dev/pts/1', 'V4.7', 'QM9X490', "
               "'40PIN', 'auto', 'IMAGE.HEX', '3A5C', '" +
               std::string(64, 'a') + "', 'pass', NULL, '', '4.7')");
  Exec(db, "INSERT INTO steps (operation_id, seq, step, result) VALUES (" + Quote(id) +
               ", 1, 'erase', 'pass'), (" + Quote(id) + ", 2, 'program', 'pass')");
  Exec(db, "COMMIT");
}

// The log opened as a bench opens it, made when missing.
Db OpenLog(const std::string& path) {
  std::string problem;
  Db db = OpenLogDb(path, problem);
  if (!db) throw std::runtime_error(problem);
  return db;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int Run(const Options& o) {
  const std::string refused = CheckServerTarget(o.Uri);
  if (!refused.empty()) {
    std::cerr << "floor_probe: " << refused << "\n";
    return 2;
  }
  if (o.Copy) {
    std::string problem;
    const auto begun = Clock::now();
    const bool copied = CopyServerLog(o.Uri, o.Log, problem);
    Print({{"copied", copied}, {"problem", problem}, {"copy_ms", Ms(Clock::now() - begun)}});
    return copied ? 0 : 1;
  }
  // The log is made before the sender starts, as a bench's log is opened before it sends.
  Db db = o.Write > 0 ? OpenLog(o.Log) : nullptr;
  std::optional<FloorSender> sender;
  if (o.Send)
    sender.emplace(o.Log, o.Uri, [](const std::string& line) { Print({{"notice", line}}); });
  std::vector<double> writes, calls;
  const auto loopBegun = Clock::now();
  if (db) {
    for (int n = 0; n < o.Write; ++n) {
      const auto begun = Clock::now();
      WriteRecord(db.get(), o.Bench, n);
      const auto written = Clock::now();
      if (sender) {
        sender->Wake();
        sender->Status();
      }
      writes.push_back(Ms(written - begun));
      calls.push_back(Ms(Clock::now() - written));
      if (o.EveryMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.EveryMs));
    }
    db.reset();
  }
  const double loopMs = Ms(Clock::now() - loopBegun);
  const auto drainBegun = Clock::now();
  const FloorStatus s = sender ? sender->Drain(std::chrono::seconds(o.DrainS)) : FloorStatus{};
  const double drainMs = Ms(Clock::now() - drainBegun);
  if (sender) sender->Stop();
  const double stopMs = Ms(Clock::now() - drainBegun) - drainMs;
  Print({{"waiting", s.Waiting},
         {"sent", s.Sent},
         {"problem", s.Problem},
         {"drain_ms", drainMs},
         {"loop_ms", loopMs},
         {"stop_ms", stopMs},
         {"write_ms_median", Median(writes)},
         {"write_ms_max", writes.empty() ? 0 : *std::max_element(writes.begin(), writes.end())},
         {"call_ms_max", calls.empty() ? 0 : *std::max_element(calls.begin(), calls.end())}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> o = Parse(argc, argv);
  if (!o) {
    std::cerr << "usage: floor_probe LOG URI [--write N] [--every MS] [--bench NAME] "
                 "[--drain S] [--no-send]\n";
    return 2;
  }
  try {
    return Run(*o);
  } catch (const std::exception& e) {
    std::cerr << "floor_probe: " << e.what() << "\n";
    return 1;
  }
}
