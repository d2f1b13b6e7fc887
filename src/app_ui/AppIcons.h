#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's pictures by resource name ("MAINICON", "TRAY0", "Z_ABOUT", ...), embedded in the
// executable with every size they were rendered in. An unknown name gives a null icon or pixmap.
QIcon AppIcon(const QString &name);

// A fixed-size picture at its own size, which is that of its smallest rendering. On a screen with
// a device pixel ratio above 1 it is the rendering made for that ratio (or the nearest larger
// one), marked with its ratio, so that it stays sharp instead of being scaled up.
QPixmap AppPicture(const QString &name, qreal devicePixelRatio = 1.0);
