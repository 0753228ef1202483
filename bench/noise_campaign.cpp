// The noise campaign (bench/rig/noise_campaign.h): operations through a noisy line at fault
// rates from 1e-6 to 1e-2 per bit, each judged against the simulator's chip. Prints the table
// and every silent corruption, hang and crash with what replays it.
//
//   noise_campaign [--ops=N] [--seed=N] [--verify=programmer] [--replay=ROW:INDEX]
//
// --ops is the number of operations per row (default 15000: 135,000 in all); --verify=programmer
// verifies with the programmer's VERIFY instead of reading the chip back (the batch command's
// default; a gang programmer always gets the VERIFY); --replay runs one operation again (ROW
// counts the rows of the table from 0) and prints its wire transcript.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/rig/noise_campaign.h"

namespace {

using namespace trimlex::rig;

bool Option(std::string_view arg, std::string_view name, std::string& value) {
  if (arg.substr(0, name.size()) != name) return false;
  value = arg.substr(name.size());
  return true;
}

const char* VerifyName(const CampaignConfig& config) {
  return config.VerifyByReadBack ? "by read-back (the programmer's VERIFY on a gang)"
                                 : "by the programmer's VERIFY";
}

int Replay(const CampaignConfig& config, const std::string& spec) {
  const size_t colon = spec.find(':');
  if (colon == std::string::npos) return 2;
  const size_t condition = std::strtoul(spec.substr(0, colon).c_str(), nullptr, 10);
  const long long index = std::strtoll(spec.substr(colon + 1).c_str(), nullptr, 10);
  if (condition >= config.Conditions.size()) return 2;
  const CampaignOp op = DrawOp(config, condition, index);
  std::string wire;
  int64_t faults = 0;
  CleanTimes times;
  const OpOutcome out = RunOp(config, op, times, &faults, &wire);
  std::printf(
      "%s on device %d, verify %s, %lld faults, slow factor %.2f: shown %s%s%s%s%s%s\n"
      "%d bytes differ, the first at %04X\n%s\n",
      OpName(op.Kind), op.Setup.Device, VerifyName(config), static_cast<long long>(faults),
      op.Setup.Sim.WorkFactor, ShownName(out.Result),
      out.SilentCorruption ? ", SILENT CORRUPTION" : "",
      out.NoResultWord ? " (no result word)" : "", out.CommandUnheard ? " (a command unheard)" : "",
      out.Hang ? ", HANG" : "", out.Crash ? ", CRASH" : "", out.Differences, out.FirstDifference,
      wire.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CampaignConfig config;
  config.OpsPerRate = 15000;
  std::string value, replay;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (Option(arg, "--ops=", value)) {
      config.OpsPerRate = std::atoll(value.c_str());
    } else if (Option(arg, "--seed=", value)) {
      config.Seed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (arg == "--verify=programmer") {
      config.VerifyByReadBack = false;
    } else if (Option(arg, "--replay=", value)) {
      replay = value;
    } else {
      std::fprintf(stderr,
                   "usage: noise_campaign [--ops=N] [--seed=N] [--verify=programmer] "
                   "[--replay=ROW:INDEX]\n");
      return 2;
    }
  }
  if (!replay.empty()) return Replay(config, replay);
  const auto started = std::chrono::steady_clock::now();
  const CampaignResult result = RunCampaign(config);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("noise campaign, seed %llu, verify %s, %lld operations, %.0f s\n\n%s\n",
              static_cast<unsigned long long>(config.Seed), VerifyName(config),
              static_cast<long long>(result.OpsTotal()), seconds, FormatTable(result).c_str());
  for (const std::string& f : result.Findings)
    std::printf("%s\n", f.c_str());
  std::printf(
      "silent corruptions %lld (batch command: %lld, unexplained: %lld), hangs %lld, "
      "crashes %lld\n",
      static_cast<long long>(result.SilentTotal()), static_cast<long long>(result.SilentBatch()),
      static_cast<long long>(result.SilentUnexplained()),
      static_cast<long long>(result.HangsTotal()), static_cast<long long>(result.CrashesTotal()));
  return 0;
}
