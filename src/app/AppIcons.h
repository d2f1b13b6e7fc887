#pragma once

#include <QIcon>
#include <QString>

// The program's pictures, drawn in code so they stay crisp at every size: the window icon and,
// by resource name, the others ("MAINICON", ...). An unknown name gives a null icon.
QIcon AppIcon(const QString &name);
