#pragma once
// Times of the production log: the records keep UTC as ISO 8601 text with milliseconds
// ("2026-12-25T01:02:03.456Z"); people give and read local time. The reports group records into
// periods of local time: days, hours or shifts.

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trimlex::prodlog {

// The seconds since the epoch of a record's start time; nothing for text of another form.
std::optional<time_t> ParseUtc(std::string_view iso);
// How finely UtcText gives an instant: the log's texts to the millisecond, the batch records'
// to the second ("2026-12-25T01:02:03Z").
enum class UtcPrecision { Millis, Seconds };
// The instant `t` as ISO 8601 UTC text, the year in four digits so that the texts of any two
// instants compare as the instants.
std::string UtcText(std::chrono::system_clock::time_point t,
                    UtcPrecision precision = UtcPrecision::Millis);
// The log's text of the instant `t`, milliseconds zero.
std::string UtcText(time_t t);

// A bound that a person gives in local time: "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or
// "YYYY-MM-DDTHH:MM[:SS]". A date alone stands for its whole day: from its midnight (`Start`)
// to the next (`End`); a date and time is one instant, both.
struct LocalBound {
  time_t Start = 0;
  time_t End = 0;
};
std::optional<LocalBound> ParseLocal(std::string_view text);

// `t` in local time by the strftime `format`.
std::string LocalText(time_t t, const char* format);
// The local time zone as a person names it: "Europe/Berlin (CET, UTC+01:00)", from TZ or
// /etc/localtime, with the abbreviation and offset in force at `t`.
std::string ZoneName(time_t t);

// Shift boundaries "HH:MM,HH:MM,..." as minutes of the day, sorted; nothing for a bad list.
std::optional<std::vector<int>> ParseShifts(std::string_view text);

// The local period a time falls in: [Start, End).
struct Span {
  time_t Start = 0;
  time_t End = 0;
};

// Finds the period of a time: a local hour, or the stretch from one boundary of the day (minutes
// after local midnight) to the next; a day is the one boundary 0. It keeps the last period found,
// as the records of a log come nearly in time order.
class PeriodFinder {
 public:
  // `hours` for local hours, else `boundaries` (not empty, sorted).
  PeriodFinder(bool hours, std::vector<int> boundaries);
  Span Of(time_t t);

 private:
  Span Find(time_t t) const;
  bool hours_;
  std::vector<int> boundaries_;
  Span last_;
};

}  // namespace trimlex::prodlog
