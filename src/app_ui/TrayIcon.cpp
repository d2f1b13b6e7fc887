#include "app_ui/TrayIcon.h"

#include "app_ui/AppIcons.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

class TQtTrayIconPlatform final : public TTrayIconPlatform {
public:
  TQtTrayIconPlatform() {
    QObject::connect(&FIcon, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::DoubleClick && OnDoubleClick)
                         OnDoubleClick();
                       else if (reason == QSystemTrayIcon::Context && OnContextClick)
                         OnContextClick(QCursor::pos());
                     });
  }
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  // Qt docks the icon whenever a notification area exists, also one that appears or restarts
  // later, so showing it cannot fail here.
  bool Add(const QIcon &icon, const QString &tip) override {
    Modify(icon, tip);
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
  QSystemTrayIcon FIcon;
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
  if (Enabled)
    OnDblClick();
  else if (OnBeep)
    OnBeep();
}

void TTrayIcon::ContextClicked(const QPoint &position) {
  if (!PopupMenu)
    return;
  if (Enabled)
    PopupMenu->popup(position);
  else if (OnBeep)
    OnBeep();
}
