/*
 * Changes a simulator's chip file from the command line: it builds the new socket content in
 * memory, from nothing, a blank chip or an image, and then writes it in one call. An image that
 * does not load returns before that write, so the chip file keeps its old content.
 */
#include "app/sim_socket.h"

#include <algorithm>

#include "batch/image_files.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "sim/chip_file.h"

namespace trimlex {

namespace {

// The device of the largest ROM: an image loads for it as far as any chip holds it.
int LargestDevice() {
  // Device numbers start at 1. The strict comparison keeps the lowest number among devices of
  // equal ROM size.
  int largest = 1;
  for (int n = 1; n <= kDeviceCount; ++n)
    if (DeviceTable::Entry(n).RomSize > DeviceTable::Entry(largest).RomSize) largest = n;
  return largest;
}

}  // namespace

bool IsSocketCommand(const std::vector<std::string_view>& args) {
  return !args.empty() && args[0] == "socket";
}

int RunSocketCommand(const std::vector<std::string_view>& args, std::string& error) {
  if (args.size() != 3) {
    error = "trimlex8-sim: usage: trimlex8-sim socket FILE empty|blank|IMAGE.HEX\n";
    return 2;
  }
  const std::string file(args[1]);
  const std::string_view what = args[2];
  SocketContent content;
  content.Empty = what == "empty";
  if (what != "empty" && what != "blank") {
    const batch::ImageLoad image =
        batch::LoadImage(what, LargestDevice(), batch::FormatOfFile(what), 0);
    if (!image.Error.empty()) {
      error = "trimlex8-sim: " + EscapeControls(what) + ": " + EscapeControls(image.Error) + "\n";
      return 3;
    }
    // The count is the chip's own ROM size, so the copy cannot run past the chip, and the image
    // must hold at least that many bytes. Only ROM bytes are taken; the rest of the chip stays as
    // SocketContent makes it.
    std::copy_n(image.Rom.begin(), content.Chip.Rom.size(), content.Chip.Rom.begin());
  }
  if (std::string problem; !WriteChipFile(file, content, problem)) {
    error = "trimlex8-sim: " + EscapeControls(file) + ": " + EscapeControls(problem) + "\n";
    return 3;
  }
  return 0;
}

}  // namespace trimlex
