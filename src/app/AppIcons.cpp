/*
 * Draws the program icon with QPainter at several sizes and bundles them into one QIcon, so each
 * size is painted rather than scaled.
 */
#include "app/AppIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A thermometer in a rounded box: the box measures, the program watches.
QPixmap MainIconPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Shapes are laid out on a 32-unit grid scaled by s. At size 16, s is 0.5 and the outer box
  // spans 0.75 to 15.25.
  const qreal s = size / 32.0;
  p.setPen(QPen(QColor(0x1f, 0x3a, 0x5f), 1.5 * s));
  p.setBrush(QColor(0x3d, 0x7e, 0xc9));
  p.drawRoundedRect(QRectF(1.5 * s, 1.5 * s, 29 * s, 29 * s), 6 * s, 6 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(13 * s, 5 * s, 6 * s, 17 * s), 3 * s, 3 * s);
  p.drawEllipse(QPointF(16 * s, 23.5 * s), 5 * s, 5 * s);
  // The red column and the smaller bulb are drawn over the white tube and bulb, leaving a white
  // rim.
  p.setBrush(QColor(0xd9, 0x2b, 0x2b));
  p.drawRect(QRectF(14.8 * s, 11 * s, 2.4 * s, 12 * s));
  p.drawEllipse(QPointF(16 * s, 23.5 * s), 3.5 * s, 3.5 * s);
  return pixmap;
}

} // namespace

QIcon AppIcon(const QString &name) {
  if (name == QLatin1String("MAINICON")) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128})
      icon.addPixmap(MainIconPixmap(size));
    return icon;
  }
  return {};
}
