#include "app_ui/AppIcons.h"

#include <QDir>
#include <QImageReader>

#include <algorithm>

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

QPixmap AppPicture(const QString &name) {
  QPixmap smallest;
  for (const QString &file : RenderingsOf(name)) {
    const QSize size = QImageReader(file).size();
    if (smallest.isNull() || size.width() < smallest.width())
      smallest = QPixmap(file);
  }
  return smallest;
}
