#pragma once

#include <cstdint>

// Colours are 0x00BBGGRR values (255 is pure red).
using TColor = std::uint32_t;

// The message log's two colours.
inline constexpr TColor LogColorInfo = 0;
inline constexpr TColor LogColorError = 255;
