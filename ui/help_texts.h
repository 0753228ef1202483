#pragma once
// The texts of the help topics, numbered 1 to 77: each topic an ordered list of lines, written
// one per screen line into the help window's text area.

#include <span>
#include <string_view>

namespace trimlex {

inline constexpr int kFirstHelpTopic = 1;
inline constexpr int kLastHelpTopic = 77;

// The lines of one topic; empty for a number without text (17, 18, 30, 35, 40, 47 and 73, and
// any number outside 1 to 77).
std::span<const std::string_view> HelpTopicLines(int topic);

}  // namespace trimlex
