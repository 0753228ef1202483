/*
 * Finds the list word closest to a typed one by filling a table of edit distances for each
 * candidate and keeping the smallest.
 */
#include "batch/near_word.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace trimlex::batch {

namespace {

char Lower(char c) {
  // std::tolower is undefined for negative values other than EOF.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The edits from `a` to `b`, a swap of two neighbours counting one (optimal string alignment).
int Edits(std::string_view a, std::string_view b) {
  const size_t w = b.size() + 1;
  // Row i, column j holds the edits from the first i letters of `a` to the first j of `b`.
  std::vector<int> d((a.size() + 1) * w);
  const auto at = [&d, w](size_t i, size_t j) -> int& { return d[i * w + j]; };
  for (size_t i = 0; i <= a.size(); ++i)
    at(i, 0) = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); ++j)
    at(0, j) = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const int change = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
      // Crossed neighbours cost one edit: "raed" to "read" gives 1, where changes alone give 2.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1]))
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  return at(a.size(), b.size());
}

}  // namespace

std::optional<std::string_view> NearestWord(std::string_view typed,
                                            std::span<const std::string_view> words, int most) {
  std::optional<std::string_view> nearest;
  // Starting one past the limit, the strict < drops words beyond `most` and keeps the first on a
  // tie.
  int fewest = most + 1;
  for (const std::string_view word : words)
    if (const int n = Edits(typed, word); n < fewest) {
      fewest = n;
      nearest = word;
    }
  return nearest;
}

}  // namespace trimlex::batch
