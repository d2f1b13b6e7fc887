#pragma once

#include "app_ui/TrayIcon.h"

#include <QStringList>

// A notification area that records what it is asked and can refuse. With ShowsMenu it stands for a
// StatusNotifierItem host, which shows the exported menu itself and sends OnActivate.
class TFakeTrayIconPlatform final : public TTrayIconPlatform {
public:
  bool Available() const override { return Docked; }
  bool ShowsMenuItself() const override { return ShowsMenu; }
  void ExportMenu(QMenu *menu) override { Exported = menu; }
  bool Add(const QIcon &icon, const QString &tip) override {
    return Record(QStringLiteral("Add"), icon, tip);
  }
  bool Modify(const QIcon &icon, const QString &tip) override {
    return Record(QStringLiteral("Modify"), icon, tip);
  }
  bool Delete() override { return Record(QStringLiteral("Delete"), Icon, Tip); }

  bool Docked = true;
  bool ShowsMenu = false;
  QMenu *Exported = nullptr;
  bool Refuse = false;
  QStringList Calls;
  // Also written when set: survives the platform, which the icon owns.
  QStringList *Journal = nullptr;
  QIcon Icon;
  QString Tip;

private:
  bool Record(const QString &call, const QIcon &icon, const QString &tip) {
    Calls << call;
    if (Journal)
      *Journal << call;
    if (Refuse)
      return false;
    Icon = icon;
    Tip = tip;
    return true;
  }
};
