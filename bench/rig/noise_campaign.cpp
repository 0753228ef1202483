/*
 * Draws chip operations from a seed, runs each on a fresh Rig under a line or chip condition, and
 * tallies how the results shown compare with the truth. RunCampaign walks conditions and operation
 * numbers, DrawOp turns each pair into a complete setup, and RunOp plays it and applies a time
 * bound. That bound comes from CleanTimes, which calls RunOp again on a noiseless operation and
 * keeps the answer for the whole campaign. Counts go into one row per condition, and FormatTable
 * prints the rows as a Markdown table.
 */
#include "bench/rig/noise_campaign.h"

#include <cstdio>
#include <map>
#include <tuple>

#include "devices/device_table.h"

namespace trimlex::rig {

namespace {

constexpr int kSmallDevices[] = {1, 4};  // the 4 KB parts
constexpr int kLargeDevice = 10;         // the 48 KB part (erasable)
constexpr int kMaxRuns = 6;
constexpr int kMaxRunBytes = 96;
constexpr int64_t kSecondUs = 1000000;

// A few runs of random bytes at random places: the image of a small program.
std::vector<uint8_t> SmallImage(NoiseRandom& r, int romSize, int maxRuns) {
  std::vector<uint8_t> image(static_cast<size_t>(romSize), 0xFF);
  const int runs = 1 + static_cast<int>(r.Next() % static_cast<uint64_t>(maxRuns));
  for (int i = 0; i < runs; ++i) {
    const int length = 1 + static_cast<int>(r.Next() % kMaxRunBytes);
    // The run stays inside the image: with 4096 bytes and a length of 96, `at` is at most 3999 and
    // the last byte written is 4094. romSize must be greater than kMaxRunBytes, or the modulus
    // could reach zero. Runs may overlap.
    const int at = static_cast<int>(r.Next() % static_cast<uint64_t>(romSize - length));
    for (int k = 0; k < length; ++k)
      image[static_cast<size_t>(at + k)] = static_cast<uint8_t>(r.Next());
  }
  return image;
}

// One rate feeds all four kinds of fault, so a byte meets some fault more often than the rate
// alone says.
NoiseDirection DirectionAt(double rate, int stallMs) {
  NoiseDirection d;
  d.FlipRate = rate;
  d.LossRate = rate;
  d.DoubleRate = rate;
  d.StallRate = rate;
  d.StallMs = stallMs;
  return d;
}

}  // namespace

// A condition's position is part of each operation's seed and of its replay number, so new
// conditions belong at the end; inserting one earlier changes the draws of those after it.
std::vector<Condition> StandardConditions() {
  std::vector<Condition> all = {{"clean", 0, false, false, false}};
  for (double rate : {1e-6, 1e-5, 1e-4, 1e-3, 1e-2}) {
    char name[16];
    // %g switches to an exponent below 1e-4, so the rows are named 1e-06, 1e-05, 0.0001, 0.001 and
    // 0.01.
    std::snprintf(name, sizeof name, "%g", rate);
    all.push_back({name, rate, false, false, false});
  }
  all.push_back({"burst", 0, true, false, false});
  all.push_back({"slow chip", 0, false, true, false});
  all.push_back({"gang, 1e-4", 1e-4, false, false, true});
  return all;
}

// Every random choice comes from one generator in a fixed order. Adding, removing or moving a draw
// changes all values drawn after it, and old replay numbers then give other operations. A replay
// also needs the same configuration, since LargeShare and the conditions steer the draws.
CampaignOp DrawOp(const CampaignConfig& config, size_t condition, int64_t index) {
  const Condition& k = config.Conditions[condition];
  const double rate = k.Rate;
  // The unsigned product wraps by definition. The condition sits from bit 48 up, so pairs stay
  // distinct within a campaign while the index is below 2^48.
  NoiseRandom r((config.Seed * 0x9E3779B97F4A7C15ULL) ^ static_cast<uint64_t>(index) ^
                (static_cast<uint64_t>(condition) << 48));
  CampaignOp op;
  // The cast needs kOpKinds to match the number of OpKind enumerators, which count from 0.
  op.Kind = static_cast<OpKind>(r.Next() % kOpKinds);
  const bool large = r.Unit() < config.LargeShare;
  op.Setup.Device = large ? kLargeDevice : kSmallDevices[r.Next() % 2];
  const int romSize = DeviceTable::Entry(op.Setup.Device).RomSize;
  op.Setup.Noise.Seed = r.Next();
  op.Setup.Noise.ToPeer = DirectionAt(rate, config.StallMs);
  op.Setup.Noise.FromPeer = DirectionAt(rate, config.StallMs);
  if (k.Burst) {
    // `d` refers to the direction inside op.Setup, so the burst lands in the setup itself and the
    // other direction has none.
    NoiseDirection& d = r.Next() % 2 == 0 ? op.Setup.Noise.ToPeer : op.Setup.Noise.FromPeer;
    d.BurstAt = static_cast<int64_t>(r.Next() % 2000);
    d.BurstBytes = 1 + static_cast<int>(r.Next() % 64);
  }
  // A draw of 0.5 gives a factor of 2.0. Other conditions leave the factor alone, and RunOp takes
  // any value but 1.0 as a reason to bound the time.
  if (k.SlowChip) op.Setup.Sim.WorkFactor = 1.0 + 2 * r.Unit();
  op.Setup.Sim.GangMode = k.Gang;
  op.Setup.VerifyByReadBack = config.VerifyByReadBack;
  op.Image = SmallImage(r, romSize, kMaxRuns);
  switch (op.Kind) {
    case OpKind::Read:
      // The chip gets a different image from the buffer's, so a read that passes without
      // delivering the data shows up as differences.
      op.Chip = SmallImage(r, romSize, kMaxRuns);
      break;
    case OpKind::BlankOrErase:
      // Half the chips are blank, half hold a program.
      op.Chip = r.Next() % 2 == 0 ? std::vector<uint8_t>(op.Image.size(), 0xFF)
                                  : SmallImage(r, romSize, 2);
      break;
    default:
      op.Chip.assign(op.Image.size(), 0xFF);
      break;
  }
  return op;
}

int64_t CleanTimes::Us(OpKind kind, const RigSetup& setup) {
  // The key holds just what the timed operation takes from `setup`; noise, work factor and gang
  // mode stay at their defaults in it.
  const auto key = std::make_tuple(static_cast<int>(kind), setup.Device, setup.VerifyByReadBack);
  if (const auto it = known_.find(key); it != known_.end()) return it->second;
  CampaignOp op;
  op.Kind = kind;
  op.Setup.Device = setup.Device;
  op.Setup.VerifyByReadBack = setup.VerifyByReadBack;
  const int romSize = DeviceTable::Entry(setup.Device).RomSize;
  op.Image.assign(static_cast<size_t>(romSize), 0xFF);
  // Steps of 7 spread the 576 bytes over the ROM. The last, i = 575, lands at 4025, so in 4096
  // bytes no two fall on the same place.
  for (int i = 0; i < kMaxRuns * kMaxRunBytes; ++i)
    op.Image[static_cast<size_t>(i * 7 % romSize)] = static_cast<uint8_t>(i);
  op.Chip = kind == OpKind::Read ? op.Image : std::vector<uint8_t>(op.Image.size(), 0xFF);
  // RunOp calls back into Us only for a noisy or slowed setup. This one must stay at the defaults
  // for both, or the two would recurse without end.
  return known_[key] = RunOp(CampaignConfig{}, op, *this).ElapsedUs;
}

OpOutcome RunOp(const CampaignConfig& config, const CampaignOp& op, CleanTimes& times,
                int64_t* faults, std::string* wire) {
  // Example: a clean time of 20 s and a factor of 1.5 give 2 * 1.5 * 20 + 30 = 90 s. Without noise
  // or slowdown no bound applies, and Run falls back on its limit of a day.
  const bool bounded = op.Setup.Noise.Any() || op.Setup.Sim.WorkFactor != 1.0;
  // Twice the clean time, half a minute for the status exchanges, and the stalls; a slow chip
  // gets its factor.
  const int64_t boundUs =
      bounded ? static_cast<int64_t>(2 * op.Setup.Sim.WorkFactor *
                                     static_cast<double>(times.Us(op.Kind, op.Setup))) +
                    30 * kSecondUs
              : 0;
  Rig rig(op.Setup);
  rig.LoadBuffer(op.Image);
  rig.LoadChip(op.Chip);
  rig.Greet();
  // The clock's limit is ten times the bound because the stalls, which earn extra time, can be
  // counted only after the run.
  OpOutcome out = rig.Run(op.Kind, bounded ? 10 * boundUs : 0);
  const int64_t stalls = rig.Noise.ToPeerCounts().Stalls + rig.Noise.FromPeerCounts().Stalls;
  // With a bound of 90 s and three stalls of 200 ms, anything over 90.6 s is a hang, even if the
  // operation did end. Such a run keeps its shown result, so it can count as a pass and a hang at
  // once.
  if (bounded && out.ElapsedUs > boundUs + stalls * config.StallMs * 1000) out.Hang = true;
  if (faults != nullptr)
    *faults = rig.Noise.ToPeerCounts().Faults() + rig.Noise.FromPeerCounts().Faults();
  if (wire != nullptr) *wire = RenderTranscript(rig.Line.Transcript());
  return out;
}

CampaignResult RunCampaign(const CampaignConfig& config) {
  CampaignResult result;
  CleanTimes times;
  for (size_t k = 0; k < config.Conditions.size(); ++k) {
    RateRow row;
    row.Name = config.Conditions[k].Name;
    for (int64_t i = 0; i < config.OpsPerRate; ++i) {
      const CampaignOp op = DrawOp(config, k, i);
      int64_t faults = 0;
      const OpOutcome out = RunOp(config, op, times, &faults);
      ++row.Ops;
      ++row.OpsByKind[static_cast<size_t>(op.Kind)];
      row.Faults += faults;
      row.Shown[static_cast<size_t>(out.Result)]++;
      if (out.SilentCorruption) {
        ++row.Silent;
        ++row.SilentByKind[static_cast<size_t>(op.Kind)];
        // A missing result word takes precedence over an unheard command. The two counts therefore
        // never overlap, and subtracting both from Silent leaves the unexplained ones.
        if (out.NoResultWord)
          ++row.SilentNoResult;
        else if (out.CommandUnheard)
          ++row.SilentUnheard;
      }
      row.Hangs += out.Hang ? 1 : 0;
      row.Crashes += out.Crash ? 1 : 0;
      if (out.SilentCorruption || out.Hang || out.Crash) {
        // snprintf cuts a finding at 199 characters; the replay number stands near the front, so a
        // long exception text costs only the tail.
        char text[200];
        std::snprintf(text, sizeof text, "%s (--replay=%zu:%lld): %s on device %d: %s%s%s",
                      row.Name.c_str(), k, static_cast<long long>(i), OpName(op.Kind),
                      op.Setup.Device,
                      out.SilentCorruption ? "silent corruption"
                      : out.Hang           ? "hang"
                                           : "crash ",
                      out.What.c_str(),
                      !out.SilentCorruption ? ""
                      : out.NoResultWord    ? " (no result word)"
                      : out.CommandUnheard  ? " (command unheard)"
                                            : " (UNEXPLAINED)");
        result.Findings.emplace_back(text);
      }
    }
    result.Rows.push_back(row);
  }
  return result;
}

namespace {
template <typename F>
int64_t Sum(const std::vector<RateRow>& rows, F f) {
  int64_t total = 0;
  for (const RateRow& row : rows)
    total += f(row);
  return total;
}
}  // namespace

int64_t CampaignResult::SilentTotal() const {
  return Sum(Rows, [](const RateRow& r) { return r.Silent; });
}
int64_t CampaignResult::SilentUnexplained() const {
  // With 10 silent, 3 without a result word and 5 unheard, 2 remain unexplained, while SilentBatch
  // gives 7.
  return Sum(Rows, [](const RateRow& r) { return r.Silent - r.SilentNoResult - r.SilentUnheard; });
}
int64_t CampaignResult::SilentBatch() const {
  return Sum(Rows, [](const RateRow& r) { return r.Silent - r.SilentNoResult; });
}
int64_t CampaignResult::HangsTotal() const {
  return Sum(Rows, [](const RateRow& r) { return r.Hangs; });
}
int64_t CampaignResult::CrashesTotal() const {
  return Sum(Rows, [](const RateRow& r) { return r.Crashes; });
}
int64_t CampaignResult::OpsTotal() const {
  return Sum(Rows, [](const RateRow& r) { return r.Ops; });
}

std::string FormatTable(const CampaignResult& result) {
  std::string out =
      "| line | ops | faults | pass | FAIL | COMMS ERROR | PC Comms Error | No Response | other "
      "| silent | no result word | command unheard | other silent | hangs | crashes |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  char line[400];
  // The Shown columns are picked by index, so the heading must follow the order of the Shown
  // enumerators.
  for (const RateRow& r : result.Rows) {
    // %lld needs a long long, and int64_t is a plain long on some platforms.
    const auto n = [](int64_t v) { return static_cast<long long>(v); };
    std::snprintf(line, sizeof line,
                  "| %s | %lld | %lld | %lld | %lld | %lld | %lld | %lld | %lld | %lld | %lld | "
                  "%lld | %lld | %lld | %lld |\n",
                  r.Name.c_str(), n(r.Ops), n(r.Faults), n(r.Shown[0]), n(r.Shown[1]),
                  n(r.Shown[2]), n(r.Shown[3]), n(r.Shown[4]), n(r.Shown[5]), n(r.Silent),
                  n(r.SilentNoResult), n(r.SilentUnheard),
                  n(r.Silent - r.SilentNoResult - r.SilentUnheard), n(r.Hangs), n(r.Crashes));
    out += line;
  }
  return out;
}

}  // namespace trimlex::rig
