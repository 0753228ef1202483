/*
 * Joins the parts of a chip command unseparated, so any space between them must come with the
 * arguments.
 */
#include "link/protocol.h"

namespace trimlex {

std::string DeviceCommandFor(std::string_view deviceName, std::string_view packageSuffix,
                             std::string_view verb) {
  std::string text = " NORVANE ";
  text += deviceName;
  text += packageSuffix;
  text += verb;
  return text;
}

}  // namespace trimlex
