#pragma once

#include "support/MeasuredQuantity.h"

#include <QIcon>

#include <array>

// The quantity icons of the event list, indexed by the quantity's ordinal ("Z_TEMPERATURE" ...
// "Z_SWITCH"), each with its 16- and 32-pixel picture so it stays sharp at double scaling.
using TEventImages = std::array<QIcon, MeasuredQuantityCount>;
const TEventImages &EventImages();
// The resource name of a quantity's icon.
QString EventImageName(TMeasuredQuantity quantity);
