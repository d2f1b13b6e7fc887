#pragma once

#include <cstdint>

// Colours are 0x00BBGGRR values: 255 is pure red, 0 black, 16777215 white. The message log and
// the chart both speak them, so neither needs Qt Gui to name a colour.
using TColor = std::uint32_t;
