// Strict number parsing for option values, fault rules and command fields:
// the whole text must be the number, so "12a4" or "1e999" is no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace devsim {

// A decimal integer with an optional minus sign within [min, max]; none otherwise.
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max);

// A finite decimal number ("2000", "-0.5", "1e3"); none otherwise.
std::optional<double> ParseNumber(std::string_view text);

// Splits text at every sep; an empty text gives one empty part.
std::vector<std::string_view> SplitAt(std::string_view text, char sep);

}  // namespace devsim
