#pragma once

#include "support/Color.h"

// The message log's two colours.
inline constexpr TColor LogColorInfo = 0;
inline constexpr TColor LogColorError = 255;
