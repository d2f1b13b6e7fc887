#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's pictures by resource name ("MAINICON", "TRAY0", "Z_ABOUT", ...), embedded in the
// executable with every size they were rendered in. An unknown name gives a null icon or pixmap.
QIcon AppIcon(const QString &name);

// A fixed-size picture at its own size (the smallest rendering; the larger one serves high-DPI
// screens through the icon).
QPixmap AppPicture(const QString &name);
