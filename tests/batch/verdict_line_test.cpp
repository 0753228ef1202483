// The verdict line of a chip command, from its closed record: one case per kind of ending.

#include "batch/verdict_line.h"

#include <gtest/gtest.h>

namespace trimlex::batch {
namespace {

using nlohmann::json;

// The whole line is compared, so spacing and punctuation count too. Its last part follows the exit
// code: 0 pass, 1 chip failed, 3 file, 4 link, 5 socket, 130 interrupted.
TEST(VerdictLine, SaysWhatWasDoneAndHowItEnded) {
  struct Case {
    const char* What;
    json Record;
    // The image's byte at the failing address, handed over beside the record, which carries only
    // failAddress and sometimes chipByte. It shows only for a verify mismatch: the pass and the
    // failed blank check hold one too, and their lines leave it out.
    std::optional<uint8_t> Held;
    // Adds the chip number and serial to the line. The record's pass field alone does not: the
    // auto mismatch has pass 1 with this false, and its line names no chip.
    bool Numbered;
    const char* Line;
  };
  const json program = {{"command", "program"}, {"device", "QM310"}, {"bytes", 272}};
  // Takes the base record by value, so each case extends its own copy and the shared one stays as
  // it is.
  const auto with = [](json r, const json& more) {
    r.update(more);
    return r;
  };
  // Times show one decimal and a half tenth is not rounded up: 14249 ms reads 14.2 s, 3050 ms
  // reads 3.0 s and 2 ms reads 0.0 s. The cause picks the wording, as with "empty socket" for
  // EMPTY SOCKET, while a link fault, or a record with a reason but no cause, shows its reason as
  // it stands. A blank check shows 4096 bytes although its record says 0. A logError leaves the
  // pass a pass and only adds "not logged".
  const Case cases[] = {
      {"a pass", with(program, {{"exitCode", 0}, {"durationMs", 14249}}), 0xA5, false,
       "trimlex9: program QM310: 272 bytes in 14.2 s: pass"},
      {"a blank check covers the whole ROM",
       {{"command", "blank"},
        {"device", "QM310"},
        {"bytes", 0},
        {"exitCode", 0},
        {"durationMs", 1200}},
       std::nullopt,
       false,
       "trimlex9: blank QM310: 4096 bytes in 1.2 s: pass"},
      {"info counts no bytes",
       {{"command", "info"}, {"exitCode", 0}, {"durationMs", 400}},
       std::nullopt,
       false,
       "trimlex9: info: done in 0.4 s: pass"},
      {"a verify mismatch names the image's byte",
       {{"command", "auto"},
        {"device", "QM310"},
        {"bytes", 272},
        {"pass", 1},
        {"exitCode", 1},
        {"durationMs", 9800},
        {"reason", "FAIL"},
        {"cause", "verify-mismatch"},
        {"failAddress", "0123"}},
       0xA5,
       false,
       "trimlex9: auto QM310: verify failed at $0123 (image byte $A5) after 9.8 s: chip failed"},
      {"a read-back mismatch names the chip's byte beside the image's",
       {{"command", "verify"},
        {"device", "QM310"},
        {"bytes", 272},
        {"exitCode", 1},
        {"durationMs", 9800},
        {"reason", "FAIL"},
        {"cause", "verify-mismatch"},
        {"failAddress", "0009"},
        {"chipByte", 0xFF}},
       0x5A,
       false,
       "trimlex9: verify QM310: verify failed at $0009 (image byte $5A, chip byte $FF) after 9.8 "
       "s: "
       "chip failed"},
      {"a failed blank check names only the address",
       {{"command", "blank"},
        {"device", "QM310"},
        {"exitCode", 1},
        {"durationMs", 900},
        {"reason", "FAIL"},
        {"cause", "blank-check"},
        {"failAddress", "07FF"}},
       0xFF,
       false,
       "trimlex9: blank QM310: blank check failed at $07FF after 0.9 s: chip failed"},
      {"an empty socket",
       with(program, {{"exitCode", 5},
                      {"durationMs", 1000},
                      {"reason", "EMPTY SOCKET"},
                      {"cause", "empty-socket"}}),
       std::nullopt, false, "trimlex9: program QM310: empty socket after 1.0 s: socket"},
      {"a link fault in the programmer's words",
       with(program, {{"exitCode", 4},
                      {"durationMs", 3050},
                      {"reason", "No Response"},
                      {"cause", "link-fault"}}),
       std::nullopt, false, "trimlex9: program QM310: No Response after 3.0 s: link"},
      {"a file that stopped the command",
       with(program, {{"exitCode", 3}, {"durationMs", 2}, {"reason", "A.HEX: No File in Buffer"}}),
       std::nullopt, false, "trimlex9: program QM310: A.HEX: No File in Buffer after 0.0 s: file"},
      {"a signal",
       with(program, {{"exitCode", 130},
                      {"durationMs", 5100},
                      {"reason", "interrupted"},
                      {"cause", "interrupted"}}),
       std::nullopt, false, "trimlex9: program QM310: stopped after 5.1 s: interrupted"},
      {"chip after chip, a serialized chip whose record missed the log",
       {{"command", "auto"},
        {"device", "QM310"},
        {"bytes", 272},
        {"pass", 3},
        {"serial", 1002},
        {"exitCode", 0},
        {"durationMs", 14000},
        {"logError", "..."}},
       std::nullopt,
       true,
       "trimlex9: auto QM310, chip 3, serial 1002: 272 bytes in 14.0 s: pass, not logged"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong line, each
  // under its What.
  for (const Case& c : cases)
    EXPECT_EQ(VerdictLine(c.Record, c.Held, c.Numbered), c.Line) << c.What;
}

}  // namespace
}  // namespace trimlex::batch
