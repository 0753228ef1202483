#pragma once
// Records on their way from the bench's local log to the database server: the rows of
// `operations` and `steps` as text, as both databases give and take them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/operations.h"

namespace trimlex::prodlog {

// The columns of `steps` in the order of the rows below; `operations`' are kOperationColumns.
inline constexpr std::array<std::string_view, 4> kStepColumns = {"operation_id", "seq", "step",
                                                                 "result"};

// One row's fields in column order; an SQL NULL is no value.
using FloorRow = std::vector<std::optional<std::string>>;

struct FloorBatch {
  int64_t LastRowId = 0;             // in the local log, of the last operation below
  std::vector<FloorRow> Operations;  // oldest first
  std::vector<FloorRow> Steps;       // of those operations
};

}  // namespace trimlex::prodlog
