// Arbitrary programmer streams through the READ DEV loop. The first two bytes choose the modes;
// the rest is what the programmer sends once it has heard the command, then it falls silent,
// and the silence must end the read.
//   byte 0: bits 0-4 the device (modulo 20, plus 1); bit 5 encryption on; bit 6 the stream
//           arrives as one backlog, so the ring fills past the XOFF mark (else at the line's
//           rate); bit 7 the answer to the flush question is Y (else N)
//   byte 1: bits 0-1 a key pressed during the read (none, ESC, "?", F1); bit 2 the key that
//           closes the help is ESC (else a blank); bits 3-7 when the key comes, in 40 ms steps
//           from the end of the start wait

#include <span>
#include <string>

#include "buffers/buffer_state.h"
#include "host/keys.h"
#include "host/testing/virtual_clock.h"
#include "ops/read_device.h"
#include "shell/program.h"
#include "tests/fuzz/fuzz_program.h"

using trimlex::Program;

namespace {

void PressDuringRead(trimlex::ScriptedKeyboard& keys, uint8_t choice) {
  const int64_t atUs = 1100000 + int64_t{choice >> 3} * 40000;
  switch (choice & 0x03) {
    case 1:
      keys.PressAt(atUs, trimlex::key::kEsc);
      break;
    case 2:
      keys.PressAt(atUs, '?');
      keys.TypeKey((choice & 0x04) != 0 ? trimlex::key::kEsc : trimlex::key::kSpace);
      break;
    case 3:
      keys.PressExtendedAt(atUs, trimlex::key::kF1);
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t modes = data[0];
  // At the line's rate the stream comes in the 50 ms pieces the read loop takes between waits.
  trimlex::fuzz::LineFuzzProgram f(std::span<const uint8_t>(data + 2, size - 2),
                                   (modes & 0x40) != 0 ? 0 : 50000);
  Program& p = f.p();
  trimlex::test::TestProgram& t = f.Tp;
  t.Host.Clock.SetLimitUs(int64_t{3600} * 1000000);
  p.Shell.CurrentDevice = static_cast<int16_t>(modes % trimlex::kDeviceCount + 1);
  p.Shell.Config.EncryptionEnabled = (modes & 0x20) != 0 ? 1 : 0;
  for (size_t i = 0; i < p.Buf.EncryptionBuffer.size(); ++i)
    p.Buf.EncryptionBuffer[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
  PressDuringRead(t.keys(), data[1]);
  t.keys().TypeKey((modes & 0x80) != 0 ? 'Y' : 'N');
  // Every wait of the read ends by a key the script holds or by time: a ScriptExhausted here
  // means the read hung or asked something it should not.
  trimlex::ReadDevice(p.Ops());
  trimlex::fuzz::CheckBuffers(p);
  const trimlex::LinkStatus& l = p.Link;
  if (l.LinkState != trimlex::Link::Complete && l.LinkState != trimlex::Link::Fail) std::abort();
  const std::string& contents = p.Buf.ContentsText;
  if (contents != "Master ROM Contents" && contents != "Truncated ROM Contents" &&
      contents != trimlex::kEmptyContents)
    std::abort();
  if ((contents == trimlex::kEmptyContents) == p.Buf.BufferHasData) std::abort();
  return 0;
}
