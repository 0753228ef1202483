#pragma once
// The one view of a station on standard error. On a terminal: one line per slot redrawn in place
// (the slot, its step with its progress and time left, its last result) and a line for the lot
// (passed, failed, left, yield), below the lines said so far. Elsewhere: a plain line per event,
// the slot first. Every slot's thread draws through one lock.

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/lot_tally.h"

namespace trimlex::batch {

class StationView {
 public:
  // The view of the slots titled `titles` ("1 left", "2 /dev/ttyUSB1") on `out`, a terminal or
  // not; `quiet` says only failures and the end.
  StationView(std::FILE* out, bool terminal, std::vector<std::string> titles, bool quiet);

  // The slot's step as its progress line has it (empty: none under way); drawn at most ten times
  // a second, a step's start and end at once.
  void Step(size_t slot, const std::string& step, bool now);
  // A line of the slot: its verdict, an error, its wait for the operator. A `failure` is said
  // even when quiet; `result` also stands on the slot's line as its last result.
  void Say(size_t slot, const std::string& line, bool failure, const std::string& result = "");
  // The lot's tally, on its own line (none outside a lot).
  void Lot(const LotTally& tally);
  // A line of the station's own (the keys, the end), after the board.
  void Note(const std::string& line);

  // The board's lines as they stand, `width` columns at most each.
  std::vector<std::string> Board(int width) const;

 private:
  struct Row {
    std::string Title, Step, Result;
  };
  void Redraw();
  void Erase();
  void Plain(size_t slot, const std::string& line);

  mutable std::mutex mutex_;
  std::FILE* out_;
  bool tty_;
  bool quiet_;
  std::vector<Row> rows_;
  std::optional<LotTally> lot_;
  size_t drawn_ = 0;  // the board's lines on the terminal
  long lastDrawMs_ = 0;
};

// "passed 3, failed 1, left 6, yield 75%": the lot's line.
std::string LotLine(const LotTally& tally);

}  // namespace trimlex::batch
