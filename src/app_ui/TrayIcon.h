#pragma once

#include "support/Exceptions.h"

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

KZ_BASE_EXCEPTION(ETrayIcon, EKlimoZazaver)
KZ_EXCEPTION(ECouldNotLoadIcon, ETrayIcon, "Symbol konnte nicht geladen werden.")
KZ_EXCEPTION(ECouldNotAddIcon, ETrayIcon, "Symbol konnte nicht geladen werden.")
KZ_EXCEPTION(ECouldNotModifyIcon, ETrayIcon, "Symbol konnte nicht verändert werden.")
KZ_EXCEPTION(ECouldNotDeleteIcon, ETrayIcon, "Symbol konnte nicht entfernt werden.")

// The notification area as the icon sees it. The Qt implementation docks the icon again by itself
// when the notification area restarts or appears later; tests replace it with a fake.
//
// Two kinds exist. An XEmbed area (a window of the X server) sends the mouse events on the icon and
// leaves the menu to the program. A StatusNotifierItem host on the session bus sends no double
// click: its left click activates the item, and it shows the menu the item exports itself.
class TTrayIconPlatform {
public:
  virtual ~TTrayIconPlatform() = default;

  // A notification area exists right now.
  virtual bool Available() const = 0;
  // The notification area shows the exported menu itself and activates the icon instead of
  // sending clicks (a StatusNotifierItem host).
  virtual bool ShowsMenuItself() const = 0;
  // Hands the menu to a notification area that shows it itself.
  virtual void ExportMenu(QMenu *menu) = 0;
  // Each returns false when the notification area refused.
  virtual bool Add(const QIcon &icon, const QString &tip) = 0;
  virtual bool Modify(const QIcon &icon, const QString &tip) = 0;
  virtual bool Delete() = 0;

  // Mouse events on the icon: a left double click, and the right button with the pointer's
  // position on the screen.
  std::function<void()> OnDoubleClick;
  std::function<void(const QPoint &position)> OnContextClick;
  // The host's activation of the item (its left click).
  std::function<void()> OnActivate;
};

// The platform new tray icons get: QSystemTrayIcon, unless a test installed a factory (nullptr
// restores the default).
std::unique_ptr<TTrayIconPlatform> MakeTrayIconPlatform();
void SetTrayIconPlatformFactory(std::function<std::unique_ptr<TTrayIconPlatform>()> factory);

// The program's icon in the notification area: a picture loaded by resource name, a tip, a popup
// menu for the right button and a handler for the left double click, which a host's activation
// calls as well. While not Enabled (a dialog of the program is open) the clicks and the activation
// only beep, and the items of a menu the host shows itself are disabled.
class TTrayIcon {
public:
  // The tip shows at most this many characters.
  static constexpr int MaxTipLength = 63;

  explicit TTrayIcon(std::unique_ptr<TTrayIconPlatform> platform = MakeTrayIconPlatform());
  // Removes the icon if it is still shown; errors are ignored.
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon &) = delete;
  TTrayIcon &operator=(const TTrayIcon &) = delete;

  const QString &IconName() const { return FIconName; }
  // Loads the named picture; an unknown name raises ECouldNotLoadIcon and changes nothing. The
  // same name again does nothing at all.
  void SetIconName(const QString &name);
  const QString &Hint() const { return FHint; }
  void SetHint(const QString &hint);
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  QMenu *PopupMenu() const { return FPopupMenu; }
  // Exports the menu where the notification area shows it itself.
  void SetPopupMenu(QMenu *menu);
  std::function<void()> OnDblClick;
  // The system's default beep; tests count it instead.
  std::function<void()> OnBeep;

  // Raise ECouldNotAddIcon, ECouldNotModifyIcon or ECouldNotDeleteIcon when refused.
  void AddIcon();
  void ModifyIcon();
  void DeleteIcon();

  // What the notification area shows: the loaded picture (the program's icon while none is
  // loaded) and the hint cut to MaxTipLength characters.
  QIcon CurrentIcon() const;
  QString TipText() const;
  // A notification area exists to show the icon in.
  bool Docked() const { return FPlatform->Available(); }
  TTrayIconPlatform &Platform() { return *FPlatform; }

private:
  void DoubleClicked();
  void ContextClicked(const QPoint &position);
  // A host shows its menu whenever it likes, also during a dialog: there the items are disabled
  // instead, and afterwards exactly those enabled again.
  void DisableExportedMenuItems();
  void RestoreMenuItems();

  std::unique_ptr<TTrayIconPlatform> FPlatform;
  QIcon FDefaultIcon;
  QIcon FLoadedIcon;
  QString FIconName;
  QString FHint;
  bool FVisible = false;
  bool FEnabled = true;
  QMenu *FPopupMenu = nullptr;
  std::vector<QPointer<QAction>> FDisabledItems;
};
