#include "chart_ui/PainterCanvas.h"

#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

const TChartFontCache::TEntry &TChartFontCache::Get(const QString &name, int size) {
  const QString key = name + QLatin1Char('\n') + QString::number(size);
  auto it = FEntries.find(key);
  if (it == FEntries.end()) {
    QFont font(name);
    font.setPointSize(std::max(size, 1));
    it = FEntries.insert(key, std::make_shared<TEntry>(TEntry{font, QFontMetrics(font, FDevice)}));
  }
  return **it;
}

int ChartPixelRatio(qreal screenRatio) { return std::max(1, qRound(screenRatio)); }

TPainterCanvas::TPainterCanvas(QImage &image)
    : FImage(image), FScale(ChartPixelRatio(image.devicePixelRatio())), FFonts(&image) {}

QRect TPainterCanvas::DeviceRect(const QRect &rect) const {
  return {rect.left() * FScale, rect.top() * FScale, rect.width() * FScale, rect.height() * FScale};
}

TPainterCanvas::~TPainterCanvas() { Finish(); }

QPainter &TPainterCanvas::Painter() {
  if (!FPainter.isActive()) {
    FPainter.begin(&FImage);
    FPainter.setRenderHint(QPainter::Antialiasing, false);
    FPainter.setRenderHint(QPainter::TextAntialiasing, true);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (FClip)
      FPainter.setClipRect(*FClip);
  }
  return FPainter;
}

void TPainterCanvas::Finish() {
  if (FPainter.isActive())
    FPainter.end();
}

void TPainterCanvas::FillSpan(int x0, int y0, int x1, int y1, TColor color) {
  // Inclusive corners in any order.
  const QRect rect(QPoint(std::min(x0, x1), std::min(y0, y1)),
                   QPoint(std::max(x0, x1), std::max(y0, y1)));
  Painter().fillRect(rect, ToQColor(color));
}

void TPainterCanvas::FillRect(const TChartRect &rect, TColor color) {
  if (rect.IsEmpty())
    return;
  Painter().fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(color));
}

void TPainterCanvas::Line(TChartPoint from, TChartPoint to, TColor color) {
  if (from == to)
    return;
  // Rows and columns are filled directly so that exactly the pixels up to the end point are
  // painted; other lines are stepped pixel by pixel (Bresenham), end point excluded as well.
  if (from.Y == to.Y) {
    FillSpan(from.X, from.Y, to.X > from.X ? to.X - 1 : to.X + 1, from.Y, color);
    return;
  }
  if (from.X == to.X) {
    FillSpan(from.X, from.Y, from.X, to.Y > from.Y ? to.Y - 1 : to.Y + 1, color);
    return;
  }
  const int dx = std::abs(to.X - from.X);
  const int dy = -std::abs(to.Y - from.Y);
  const int sx = from.X < to.X ? 1 : -1;
  const int sy = from.Y < to.Y ? 1 : -1;
  int err = dx + dy;
  int x = from.X;
  int y = from.Y;
  while (x != to.X || y != to.Y) {
    FillSpan(x, y, x, y, color);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void TPainterCanvas::Polyline(std::span<const TChartPoint> points, TColor color, int width) {
  // Repeated points add nothing to the line; dense curves repeat many.
  FPoints.clear();
  for (const TChartPoint &p : points) {
    const QPoint q(p.X, p.Y);
    if (FPoints.empty() || FPoints.back() != q)
      FPoints.push_back(q);
  }
  if (FPoints.size() < 2)
    return;
  const QImage::Format format = FImage.format();
  // On a high-resolution image even a thin curve is filled here: the painter's one-pixel pen
  // would be one device pixel, half as thick as every other line of the chart.
  if ((width > 1 || FScale > 1) &&
      (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
       format == QImage::Format_ARGB32_Premultiplied)) {
    StrokeWide(color, width);
    return;
  }
  QPainter &painter = Painter();
  QPen pen(ToQColor(color));
  if (width > 1) {
    pen.setWidth(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  } else {
    pen.setWidth(0); // one pixel at any scale
  }
  painter.setPen(pen);
  painter.drawPolyline(FPoints.data(), static_cast<int>(FPoints.size()));
  painter.setPen(Qt::NoPen);
}

// A wide line with round ends and joins, without antialiasing: every pixel whose centre lies
// within width / 2 of a segment. QPainter's stroker gives nearly the same pixels but spends
// most of a chart's drawing time on the round joins of a dense curve; this walks each segment's
// rows once. Pixels are written straight into the image, inside the clip. On a high-resolution
// image the same line is traced in device pixels: the centre of layout pixel x is the centre of
// its block of device pixels, and the width grows by the ratio.
void TPainterCanvas::StrokeWide(TColor color, int width) {
  QRect bounds = FImage.rect();
  if (FClip)
    bounds &= DeviceRect(*FClip);
  if (bounds.isEmpty())
    return;
  // Writing into pixels another image shares would change that image too; a painter still
  // working on the shared pixels would miss the copy.
  if (!FImage.isDetached())
    Finish();
  uchar *const bits = FImage.bits();
  const qsizetype bytesPerLine = FImage.bytesPerLine();
  const QRgb rgb = ToQColor(color).rgb();
  const double r = width * FScale / 2.0;
  const double r2 = r * r + 1e-9;
  const int reach = static_cast<int>(std::floor(r));

  const double centre = (FScale - 1) / 2.0;
  for (std::size_t i = 0; i + 1 < FPoints.size(); ++i) {
    const double x0 = FPoints[i].x() * FScale + centre;
    const double y0 = FPoints[i].y() * FScale + centre;
    const double x1 = FPoints[i + 1].x() * FScale + centre;
    const double y1 = FPoints[i + 1].y() * FScale + centre;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    const int top = std::max(static_cast<int>(std::min(y0, y1)) - reach, bounds.top());
    const int bottom = std::min(static_cast<int>(std::max(y0, y1)) + reach, bounds.bottom());
    for (int y = top; y <= bottom; ++y) {
      double left = std::numeric_limits<double>::infinity();
      double right = -left;
      const auto take = [&left, &right](double a, double b) {
        left = std::min(left, a);
        right = std::max(right, b);
      };
      // The round ends.
      for (const auto &[cx, cy] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
        const double h = r2 - (y - cy) * (y - cy);
        if (h >= 0) {
          const double half = std::sqrt(h);
          take(cx - half, cx + half);
        }
      }
      // The band along the segment: 0 <= (p - p0) . d <= |d|^2 and |(p - p0) x d| <= r |d|.
      double lo = -std::numeric_limits<double>::infinity();
      double hi = -lo;
      bool empty = false;
      const auto within = [&](double a, double b, double c, double from, double to) {
        // from <= a * x + b <= to, for the x of this row.
        if (a == 0) {
          empty = empty || b < from || b > to;
          return;
        }
        double first = (from - b) / a;
        double last = (to - b) / a;
        if (first > last)
          std::swap(first, last);
        lo = std::max(lo, first - c);
        hi = std::min(hi, last + c);
      };
      const double ry = y - y0;
      const double slack = 1e-9;
      within(dx, ry * dy - x0 * dx, slack, 0, length * length);
      within(-dy, ry * dx + x0 * dy, slack, -r * length, r * length);
      if (!empty && lo <= hi)
        take(lo, hi);
      if (left > right)
        continue;
      const int from = std::max(static_cast<int>(std::ceil(left - 1e-9)), bounds.left());
      const int to = std::min(static_cast<int>(std::floor(right + 1e-9)), bounds.right());
      if (from > to)
        continue;
      auto *row = reinterpret_cast<QRgb *>(bits + y * bytesPerLine);
      std::fill(row + from, row + to + 1, rgb);
    }
  }
}

void TPainterCanvas::SetPixel(int x, int y, TColor color) { FillSpan(x, y, x, y, color); }

TColor TPainterCanvas::GetPixel(int x, int y) const {
  if (!FImage.valid(x * FScale, y * FScale))
    return 0;
  return FromQRgb(FImage.pixel(x * FScale, y * FScale));
}

void TPainterCanvas::DrawText(int x, int y, const QString &text, const TChartFont &font,
                              std::optional<TColor> background) {
  const TChartFontCache::TEntry &entry = FFonts.Get(font.Name, font.Size);
  QPainter &painter = Painter();
  if (background)
    painter.fillRect(QRect(x, y, entry.Metrics.horizontalAdvance(text), entry.Metrics.height()),
                     ToQColor(*background));
  painter.setFont(entry.Font);
  painter.setPen(ToQColor(font.Color));
  painter.drawText(QPoint(x, y + entry.Metrics.ascent()), text);
  painter.setPen(Qt::NoPen);
}

TChartSize TPainterCanvas::TextExtent(const QString &text, const QString &fontName, int fontSize) {
  const TChartFontCache::TEntry &entry = FFonts.Get(fontName, fontSize);
  return {entry.Metrics.horizontalAdvance(text), entry.Metrics.height()};
}

std::unique_ptr<TChartBitmap> TPainterCanvas::CreateBitmap(int width, int height) {
  return std::make_unique<TImageBitmap>(width, height, FScale);
}

void TPainterCanvas::DrawBitmap(TChartPoint to, const TChartBitmap &bitmap,
                                std::optional<TChartRect> source) {
  const auto &image = dynamic_cast<const TImageBitmap &>(bitmap).Image();
  if (image.format() == FImage.format() && image.devicePixelRatio() == FImage.devicePixelRatio()) {
    CopyPixels(QPoint(to.X, to.Y), image,
               source ? QRect(source->Left, source->Top, source->Width(), source->Height())
                      : image.rect());
    return;
  }
  QPainter &painter = Painter();
  if (source)
    painter.drawImage(QPoint(to.X, to.Y), image,
                      QRect(source->Left, source->Top, source->Width(), source->Height()));
  else
    painter.drawImage(QPoint(to.X, to.Y), image);
}

void TPainterCanvas::CopyPixels(QPoint to, const QImage &image, const QRect &source) {
  // An opaque picture onto one of its own format is a plain copy. QPainter would blend it span
  // by span and, for a tall area such as the strip under a cursor's vertical line, hand the
  // spans to Qt's thread pool, which costs more than the copy itself.
  // In layout pixels first; both images have the same whole device pixel ratio.
  const auto layoutRect = [this](const QImage &of) {
    return QRect(0, 0, of.width() / FScale, of.height() / FScale);
  };
  const QRect from = source & layoutRect(image);
  const QRect target = from.translated(to - source.topLeft());
  QRect visible = target & layoutRect(FImage);
  if (FClip)
    visible &= *FClip;
  if (visible.isEmpty())
    return;
  const QPoint sourceTopLeft = (from.topLeft() + visible.topLeft() - target.topLeft()) * FScale;
  visible = DeviceRect(visible);
  // Writing past the painter is safe only with the painter ended (it may hold pixels back)
  // and the image not shared with a copy (scanLine detaches it first).
  Finish();
  const int bytesPerPixel = FImage.depth() / 8;
  const auto length =
      static_cast<std::size_t>(visible.width()) * static_cast<std::size_t>(bytesPerPixel);
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    const uchar *row = image.constScanLine(sourceTopLeft.y() + y - visible.top());
    std::memmove(FImage.scanLine(y) + static_cast<std::ptrdiff_t>(visible.left()) * bytesPerPixel,
                 row + static_cast<std::ptrdiff_t>(sourceTopLeft.x()) * bytesPerPixel, length);
  }
}

bool TPainterCanvas::TransformBitmap(const TChartPoint (&corners)[3], const TChartBitmap &bitmap) {
  const auto &image = dynamic_cast<const TImageBitmap &>(bitmap).Image();
  if (image.isNull())
    return true;
  // The affine map works in layout pixels; the painter scales to the device.
  const double w = bitmap.Width();
  const double h = bitmap.Height();
  // The affine map taking (0, 0), (w, 0) and (0, h) to the three corners.
  const QTransform transform((corners[1].X - corners[0].X) / w, (corners[1].Y - corners[0].Y) / w,
                             (corners[2].X - corners[0].X) / h, (corners[2].Y - corners[0].Y) / h,
                             corners[0].X, corners[0].Y);
  QPainter &painter = Painter();
  painter.save();
  painter.setTransform(transform);
  painter.drawImage(QPoint(0, 0), image);
  painter.restore();
  return true;
}

void TPainterCanvas::SetClip(const TChartRect &rect) {
  FClip = QRect(rect.Left, rect.Top, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
  if (FPainter.isActive())
    FPainter.setClipRect(*FClip);
}

void TPainterCanvas::RemoveClip() {
  FClip.reset();
  if (FPainter.isActive())
    FPainter.setClipping(false);
}

void TPainterCanvas::Save() { FSavedClips.push_back(FClip); }

void TPainterCanvas::Restore() {
  if (FSavedClips.empty())
    return;
  const std::optional<QRect> clip = FSavedClips.back();
  FSavedClips.pop_back();
  if (clip)
    SetClip(
        {clip->left(), clip->top(), clip->left() + clip->width(), clip->top() + clip->height()});
  else
    RemoveClip();
}

TImageBitmap::TImageBitmap(int width, int height, int devicePixelRatio)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)),
      FScale(std::max(devicePixelRatio, 1)),
      FImage(FWidth * FScale, FHeight * FScale, ChartImageFormat) {
  FImage.setDevicePixelRatio(FScale);
}

TChartCanvas &TImageBitmap::Canvas() {
  if (!FCanvas)
    FCanvas = std::make_unique<TPainterCanvas>(FImage);
  return *FCanvas;
}

void TImageBitmap::Finish() {
  if (FCanvas)
    FCanvas->Finish();
}

TPainterTextMeasurer::TPainterTextMeasurer() : FDevice(1, 1, ChartImageFormat), FFonts(&FDevice) {}

TChartSize TPainterTextMeasurer::TextExtent(const QString &text, const QString &fontName,
                                            int fontSize) {
  constexpr qsizetype MaxKeptExtents = 4096;
  QString key = fontName;
  key.append(QChar(0)).append(QString::number(fontSize)).append(QChar(0)).append(text);
  if (const auto kept = FExtents.constFind(key); kept != FExtents.cend())
    return *kept;
  const TChartFontCache::TEntry &entry = FFonts.Get(fontName, fontSize);
  const TChartSize extent{entry.Metrics.horizontalAdvance(text), entry.Metrics.height()};
  if (FExtents.size() >= MaxKeptExtents)
    FExtents.clear();
  FExtents.insert(key, extent);
  return extent;
}
