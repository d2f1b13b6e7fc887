#pragma once

#include "support/Color.h"

#include <QColor>

// Between the program's 0x00BBGGRR colours and Qt's, for the code that paints.
QColor ToQColor(TColor color);
TColor FromQRgb(QRgb rgb);
