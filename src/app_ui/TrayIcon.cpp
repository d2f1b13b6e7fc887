#include "app_ui/TrayIcon.h"

#include "app_ui/AppIcons.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// Qt shows the icon as a StatusNotifierItem when, as it creates the icon, a watcher on the session
// bus reports a registered host; it reads that property through the watcher's introspection and
// keeps its choice for the life of the program. Asking the same question right after Qt did gives
// the same answer. A platform without a notification area (offscreen) has none of either kind, and
// the bus is then not asked at all.
bool StatusNotifierHostRegistered() {
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return false;
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return false;
  const QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                               QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

class TQtTrayIconPlatform final : public TTrayIconPlatform {
public:
  TQtTrayIconPlatform() : FShowsMenuItself(StatusNotifierHostRegistered()) {
    QObject::connect(&FIcon, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
  }
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  bool ShowsMenuItself() const override { return FShowsMenuItself; }
  // Only there: an XEmbed area would let Qt pop the menu up on the right button by itself, past
  // the check for an open dialog.
  void ExportMenu(QMenu *menu) override {
    if (FShowsMenuItself)
      FIcon.setContextMenu(menu);
  }
  // Qt docks the icon whenever a notification area exists, also one that appears or restarts
  // later, so showing it cannot fail here. That later area is an X11 one; elsewhere (Wayland)
  // only a D-Bus area counts, one exists from the start or not at all, and without one Qt's X11
  // fallback would only warn that it cannot connect to the X server's tray window.
  bool Add(const QIcon &icon, const QString &tip) override {
    Modify(icon, tip);
    if (QGuiApplication::platformName() == QLatin1String("xcb") ||
        QSystemTrayIcon::isSystemTrayAvailable())
      FIcon.show();
    return true;
  }
  bool Modify(const QIcon &icon, const QString &tip) override {
    FIcon.setIcon(icon);
    FIcon.setToolTip(tip);
    return true;
  }
  bool Delete() override {
    FIcon.hide();
    return true;
  }

private:
  // A host's "Activate" arrives as Trigger, which an XEmbed area sends for every single left click
  // (and that does nothing here); hosts send no double click.
  void Activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      if (OnDoubleClick)
        OnDoubleClick();
      break;
    case QSystemTrayIcon::Context:
      if (OnContextClick)
        OnContextClick(QCursor::pos());
      break;
    case QSystemTrayIcon::Trigger:
      if (FShowsMenuItself && OnActivate)
        OnActivate();
      break;
    default: break;
    }
  }

  QSystemTrayIcon FIcon;
  const bool FShowsMenuItself;
};

std::function<std::unique_ptr<TTrayIconPlatform>()> &PlatformFactory() {
  static std::function<std::unique_ptr<TTrayIconPlatform>()> factory;
  return factory;
}

} // namespace

std::unique_ptr<TTrayIconPlatform> MakeTrayIconPlatform() {
  if (PlatformFactory())
    return PlatformFactory()();
  return std::make_unique<TQtTrayIconPlatform>();
}

void SetTrayIconPlatformFactory(std::function<std::unique_ptr<TTrayIconPlatform>()> factory) {
  PlatformFactory() = std::move(factory);
}

TTrayIcon::TTrayIcon(std::unique_ptr<TTrayIconPlatform> platform)
    : OnBeep([] { QApplication::beep(); }), FPlatform(std::move(platform)),
      FDefaultIcon(AppIcon(QStringLiteral("MAINICON"))) {
  FPlatform->OnDoubleClick = [this] { DoubleClicked(); };
  FPlatform->OnContextClick = [this](const QPoint &position) { ContextClicked(position); };
  // The host's left click stands for the double click it never sends.
  FPlatform->OnActivate = [this] { DoubleClicked(); };
}

TTrayIcon::~TTrayIcon() {
  if (FVisible) {
    try {
      DeleteIcon();
    } catch (const ETrayIcon &) { // NOLINT(bugprone-empty-catch): nothing is left to tell
    }
  }
}

void TTrayIcon::SetIconName(const QString &name) {
  if (name == FIconName)
    return;
  QIcon icon = AppIcon(name);
  if (icon.isNull())
    throw ECouldNotLoadIcon();
  FIconName = name;
  FLoadedIcon = std::move(icon);
  if (FVisible)
    ModifyIcon();
}

void TTrayIcon::SetHint(const QString &hint) {
  if (hint == FHint)
    return;
  FHint = hint;
  if (FVisible)
    ModifyIcon();
}

void TTrayIcon::SetVisible(bool visible) {
  if (visible == FVisible)
    return;
  if (visible)
    AddIcon();
  else
    DeleteIcon();
}

void TTrayIcon::SetEnabled(bool enabled) {
  if (enabled == FEnabled)
    return;
  FEnabled = enabled;
  if (enabled)
    RestoreMenuItems();
  else
    DisableExportedMenuItems();
}

void TTrayIcon::SetPopupMenu(QMenu *menu) {
  if (menu == FPopupMenu)
    return;
  RestoreMenuItems();
  FPopupMenu = menu;
  if (FPlatform->ShowsMenuItself())
    FPlatform->ExportMenu(menu);
  if (!FEnabled)
    DisableExportedMenuItems();
}

void TTrayIcon::DisableExportedMenuItems() {
  if (!FPopupMenu || !FPlatform->ShowsMenuItself())
    return;
  for (QAction *item : FPopupMenu->actions()) {
    if (item->isSeparator() || !item->isEnabled())
      continue;
    item->setEnabled(false);
    FDisabledItems.emplace_back(item);
  }
}

void TTrayIcon::RestoreMenuItems() {
  for (const QPointer<QAction> &item : FDisabledItems)
    if (item)
      item->setEnabled(true);
  FDisabledItems.clear();
}

void TTrayIcon::AddIcon() {
  if (!FPlatform->Add(CurrentIcon(), TipText()))
    throw ECouldNotAddIcon();
  FVisible = true;
}

void TTrayIcon::ModifyIcon() {
  if (!FPlatform->Modify(CurrentIcon(), TipText()))
    throw ECouldNotModifyIcon();
}

void TTrayIcon::DeleteIcon() {
  if (!FPlatform->Delete())
    throw ECouldNotDeleteIcon();
  FVisible = false;
}

QIcon TTrayIcon::CurrentIcon() const { return FLoadedIcon.isNull() ? FDefaultIcon : FLoadedIcon; }

QString TTrayIcon::TipText() const { return FHint.left(MaxTipLength); }

void TTrayIcon::DoubleClicked() {
  if (!OnDblClick)
    return;
  if (FEnabled)
    OnDblClick();
  else if (OnBeep)
    OnBeep();
}

void TTrayIcon::ContextClicked(const QPoint &position) {
  if (!FPopupMenu)
    return;
  if (FEnabled)
    FPopupMenu->popup(position);
  else if (OnBeep)
    OnBeep();
}
