#pragma once
// The word of a list that a mistyped word was most likely meant to be.

#include <optional>
#include <span>
#include <string_view>

namespace trimlex::batch {

// The word of `words` fewest edits away from `typed` (a letter put in, left out, changed, or two
// neighbours swapped; letter case aside), when it is at most `most` edits away; the first such
// word on a tie.
std::optional<std::string_view> NearestWord(std::string_view typed,
                                            std::span<const std::string_view> words, int most);

}  // namespace trimlex::batch
