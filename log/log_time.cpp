#include "log/log_time.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace trimlex::prodlog {

namespace {

// The `n` digits at `at` of `text` as a number; nothing when one is not a digit.
std::optional<int> Digits(std::string_view text, size_t at, size_t n) {
  if (at + n > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian), as in H. Hinnant's algorithm.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A civil date and time of day.
struct Fields {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

int DaysIn(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The date "YYYY-MM-DD" at the start of `text`, its fields checked for their ranges: a day the
// month does not have is no date.
std::optional<Fields> DateFields(std::string_view text) {
  const auto y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
  if (!y || !m || !d || text[4] != '-' || text[7] != '-' || *m < 1 || *m > 12 || *d < 1 ||
      *d > DaysIn(*y, *m))
    return std::nullopt;
  return Fields{*y, *m, *d};
}

// The time "HH:MM" or "HH:MM:SS" at `at`, the end of `text`, into `f`; false for another form.
bool TimeFields(std::string_view text, size_t at, bool secondsRequired, Fields& f) {
  const auto h = Digits(text, at, 2), min = Digits(text, at + 3, 2);
  if (!h || !min || text[at + 2] != ':' || *h > 23 || *min > 59) return false;
  f.Hour = *h;
  f.Minute = *min;
  const size_t after = at + 5;
  if (text.size() == after && !secondsRequired) return true;
  const auto s = Digits(text, after + 1, 2);
  if (text.size() != after + 3 || text[after] != ':' || !s || *s > 59) return false;
  f.Second = *s;
  return true;
}

std::tm LocalTm(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// The instant of local date `tm` (its day normalised by mktime) at `minutes` after midnight.
time_t LocalAt(std::tm tm, int minutes) {
  tm.tm_hour = minutes / 60;
  tm.tm_min = minutes % 60;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

}  // namespace

std::optional<time_t> ParseUtc(std::string_view iso) {
  std::optional<Fields> f = DateFields(iso);
  if (!f || iso.size() < 20 || iso[10] != 'T' || !TimeFields(iso.substr(0, 19), 11, true, *f))
    return std::nullopt;
  return static_cast<time_t>(DaysFromCivil(f->Year, f->Month, f->Day) * 86400 + f->Hour * 3600 +
                             f->Minute * 60 + f->Second);
}

namespace {

// The text of the second `s` and `millis` milliseconds after it.
std::string UtcTextOf(time_t s, int millis, UtcPrecision precision) {
  std::tm tm{};
  gmtime_r(&s, &tm);
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                              tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  const size_t left = sizeof text - static_cast<size_t>(n);
  if (precision == UtcPrecision::Millis) {
    std::snprintf(text + n, left, ".%03dZ", millis);
  } else {
    std::snprintf(text + n, left, "Z");
  }
  return text;
}

}  // namespace

std::string UtcText(std::chrono::system_clock::time_point t, UtcPrecision precision) {
  using namespace std::chrono;
  const auto second = floor<seconds>(t);
  return UtcTextOf(system_clock::to_time_t(second),
                   static_cast<int>(duration_cast<milliseconds>(t - second).count()), precision);
}

std::string UtcText(time_t t) {
  return UtcTextOf(t, 0, UtcPrecision::Millis);
}

std::optional<LocalBound> ParseLocal(std::string_view text) {
  std::optional<Fields> f = DateFields(text);
  if (!f ||
      (text.size() > 10 &&
       ((text[10] != ' ' && text[10] != 'T') || !TimeFields(text, 11, false, *f))) ||
      (text.size() < 10))
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = f->Year - 1900;
  tm.tm_mon = f->Month - 1;
  tm.tm_mday = f->Day;
  tm.tm_hour = f->Hour;
  tm.tm_min = f->Minute;
  tm.tm_sec = f->Second;
  tm.tm_isdst = -1;
  const time_t start = mktime(&tm);
  if (start == -1) return std::nullopt;
  if (text.size() > 10) return LocalBound{start, start};
  tm = LocalTm(start);
  ++tm.tm_mday;
  return LocalBound{start, LocalAt(tm, 0)};
}

std::string LocalText(time_t t, const char* format) {
  const std::tm tm = LocalTm(t);
  char text[64];
  strftime(text, sizeof text, format, &tm);
  return text;
}

std::string ZoneName(time_t t) {
  std::string name;
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    name = tz + (*tz == ':' ? 1 : 0);
  } else {
    char target[PATH_MAX];
    const ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
    const std::string_view link(target, n > 0 ? static_cast<size_t>(n) : 0);
    const size_t at = link.find("zoneinfo/");
    if (at != std::string_view::npos) name = link.substr(at + 9);
  }
  std::string offset = LocalText(t, "%z");  // +0100
  if (offset.size() == 5) offset.insert(3, ":");
  const std::string abbreviation = LocalText(t, "%Z");
  const std::string inside = abbreviation + ", UTC" + offset;
  return name.empty() || name == abbreviation ? inside : name + " (" + inside + ")";
}

std::optional<std::vector<int>> ParseShifts(std::string_view text) {
  std::vector<int> minutes;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view one = text.substr(0, comma);
    Fields f;
    if (one.size() != 5 || !TimeFields(one, 0, false, f)) return std::nullopt;
    minutes.push_back(f.Hour * 60 + f.Minute);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (comma != std::string_view::npos && text.empty()) return std::nullopt;
  }
  std::sort(minutes.begin(), minutes.end());
  if (minutes.empty() || std::adjacent_find(minutes.begin(), minutes.end()) != minutes.end())
    return std::nullopt;
  return minutes;
}

PeriodFinder::PeriodFinder(bool hours, std::vector<int> boundaries)
    : hours_(hours), boundaries_(std::move(boundaries)) {}

Span PeriodFinder::Of(time_t t) {
  if (t < last_.Start || t >= last_.End) last_ = Find(t);
  return last_;
}

Span PeriodFinder::Find(time_t t) const {
  std::tm tm = LocalTm(t);
  if (hours_) {
    // The hour's own daylight-saving flag keeps the repeated hour of an autumn night apart.
    tm.tm_min = 0;
    tm.tm_sec = 0;
    const time_t start = mktime(&tm);
    return {start, start + 3600};
  }
  const int minute = tm.tm_hour * 60 + tm.tm_min;
  auto next = std::upper_bound(boundaries_.begin(), boundaries_.end(), minute);
  std::tm startDay = tm;
  int startMinute;
  if (next == boundaries_.begin()) {
    --startDay.tm_mday;  // before the first boundary: the last period of the day before
    startMinute = boundaries_.back();
  } else {
    startMinute = *std::prev(next);
  }
  std::tm endDay = tm;
  int endMinute;
  if (next == boundaries_.end()) {
    ++endDay.tm_mday;
    endMinute = boundaries_.front();
  } else {
    endMinute = *next;
  }
  Span span{LocalAt(startDay, startMinute), LocalAt(endDay, endMinute)};
  // A boundary that a clock change skips or repeats must still hold `t`.
  span.Start = std::min(span.Start, t);
  span.End = std::max(span.End, t + 1);
  return span;
}

}  // namespace trimlex::prodlog
