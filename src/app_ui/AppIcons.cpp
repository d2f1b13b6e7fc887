#include "app_ui/AppIcons.h"

#include <QDir>
#include <QImageReader>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

// The resources live in a static library: naming them here keeps the linker from dropping them.
// (Outside any namespace: the macro declares the resource's initialiser.)
static void InitResources() {
  static const bool initialised = [] {
    Q_INIT_RESOURCE(AppResources);
    return true;
  }();
  (void)initialised;
}

namespace {

// Every rendering of a picture: NAME-16.png, NAME-32.png, NAME-400x66.png, ... Other pictures of
// the same folder may share a prefix ("TRAY0" and "TRAYOFF" do not, but a "-" ends the name).
QStringList RenderingsOf(const QString &name) {
  InitResources();
  if (name.isEmpty())
    return {};
  QStringList files;
  const QDir dir(QStringLiteral(":/icons"));
  for (const QString &file : dir.entryList({name + QStringLiteral("-*.png")}, QDir::Files))
    files << dir.filePath(file);
  return files;
}

} // namespace

QIcon AppIcon(const QString &name) {
  QIcon icon;
  for (const QString &file : RenderingsOf(name))
    icon.addFile(file);
  return icon;
}

QPixmap AppPicture(const QString &name, qreal devicePixelRatio) {
  std::vector<std::pair<int, QString>> renderings; // by width
  for (const QString &file : RenderingsOf(name))
    renderings.emplace_back(QImageReader(file).size().width(), file);
  if (renderings.empty())
    return {};
  std::sort(renderings.begin(), renderings.end());
  const int logicalWidth = renderings.front().first;
  const double wanted = logicalWidth * std::max<qreal>(devicePixelRatio, 1.0);
  // The smallest rendering that is at least as wide as the screen needs, else the largest.
  auto chosen = std::find_if(renderings.begin(), renderings.end(), [wanted](const auto &rendering) {
    return rendering.first >= wanted - 0.5;
  });
  if (chosen == renderings.end())
    chosen = std::prev(renderings.end());
  QPixmap picture(chosen->second);
  if (logicalWidth > 0)
    picture.setDevicePixelRatio(static_cast<qreal>(chosen->first) / logicalWidth);
  return picture;
}
