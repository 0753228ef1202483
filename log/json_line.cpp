/*
 * Stamps the caller's value in a by-value copy and dumps it without indentation; line breaks
 * inside texts come out escaped, so one value stays on one line.
 */
#include "log/json_line.h"

namespace trimlex::prodlog {

std::string JsonLine(nlohmann::json value) {
  if (value.is_object()) value["schemaVersion"] = kJsonSchemaVersion;
  if (value.is_array())
    for (nlohmann::json& element : value)
      if (element.is_object()) element["schemaVersion"] = kJsonSchemaVersion;
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

}  // namespace trimlex::prodlog
