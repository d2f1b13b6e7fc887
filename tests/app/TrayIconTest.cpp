/*
 * Exercises TTrayIcon against a fake platform that records each notification-area call ("Add",
 * "Modify", "Delete") in Calls, keeps the last icon, tip and exported menu, and can be told to
 * refuse. The fixture builds one icon per test, keeps a raw pointer to the fake it handed over so
 * tests can inspect and drive it, and counts beeps and double-click callbacks. The tests cover
 * icon loading, hidden versus visible updates, tip truncation, refused calls, clicks while
 * disabled, menu export and removal on destruction.
 */
#include "app_ui/TrayIcon.h"

#include "FakeTrayIconPlatform.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

class TrayIconTest : public testing::Test {
protected:
  // The fake is moved into the icon, so its address is taken before the move, because the
  // unique_ptr is empty afterwards; Platform stays valid only as long as Icon lives.
  TrayIconTest() {
    auto platform = std::make_unique<TFakeTrayIconPlatform>();
    Platform = platform.get();
    Icon = std::make_unique<TTrayIcon>(std::move(platform));
    Icon->OnBeep = [this] { ++Beeps; };
    Icon->OnDblClick = [this] { ++DoubleClicks; };
  }

  // Non-owning: the icon owns the fake, so this must never be deleted here.
  TFakeTrayIconPlatform *Platform;
  std::unique_ptr<TTrayIcon> Icon;
  int Beeps = 0;
  int DoubleClicks = 0;
};

TEST_F(TrayIconTest, TheIconNameLoadsOncePerChangeAndAnUnknownNameChangesNothing) {
  Icon->SetVisible(true);
  EXPECT_FALSE(Icon->CurrentIcon().isNull()) << "the program's icon until one is loaded";
  // Clears the Add made by SetVisible so that only the calls caused by the name changes below are
  // counted.
  Platform->Calls.clear();

  Icon->SetIconName(QStringLiteral("TRAY1"));
  const qint64 tray1 = Icon->CurrentIcon().cacheKey();
  // Setting the same name a second time must not reach the platform, so exactly one Modify is
  // recorded.
  Icon->SetIconName(QStringLiteral("TRAY1"));
  EXPECT_EQ(Platform->Calls, QStringList{QStringLiteral("Modify")});
  EXPECT_EQ(Platform->Icon.cacheKey(), tray1);

  // An unknown name throws ECouldNotLoadIcon and leaves everything as it was: the name, the
  // picture and the single recorded Modify.
  try {
    Icon->SetIconName(QStringLiteral("TRAY9"));
    ADD_FAILURE() << "no exception";
  } catch (const ECouldNotLoadIcon &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Symbol konnte nicht geladen werden."));
  }
  EXPECT_EQ(Icon->IconName(), QStringLiteral("TRAY1"));
  EXPECT_EQ(Icon->CurrentIcon().cacheKey(), tray1);
  EXPECT_EQ(Platform->Calls.size(), 1);
}

TEST_F(TrayIconTest, EveryPictureOfTheProgramLoads) {
  // Each of the six resource names must resolve to a picture with at least one size; the trace
  // names the one that failed.
  for (const char *name : {"TRAY0", "TRAY1", "TRAY2", "TRAY3", "TRAYOFF", "MAINICON"}) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(Icon->SetIconName(QString::fromUtf8(name)));
    EXPECT_FALSE(Icon->CurrentIcon().availableSizes().isEmpty());
  }
}

TEST_F(TrayIconTest, AHiddenIconChangesWithoutAskingTheNotificationArea) {
  // While hidden, icon and hint changes are only stored; the first SetVisible(true) adds the icon
  // once with the stored tip, and a repeated SetVisible(true) adds nothing more.
  Icon->SetIconName(QStringLiteral("TRAYOFF"));
  Icon->SetHint(QStringLiteral("Klimo Zazaver"));
  EXPECT_TRUE(Platform->Calls.isEmpty());
  Icon->SetVisible(true);
  Icon->SetVisible(true);
  EXPECT_EQ(Platform->Calls, QStringList{QStringLiteral("Add")});
  EXPECT_EQ(Platform->Tip, QStringLiteral("Klimo Zazaver"));
}

TEST_F(TrayIconTest, TheTipIsCutTo63Characters) {
  Icon->SetVisible(true);
  // A 70-character hint: Hint() returns all 70, but the platform gets only the first 63; a hint of
  // exactly 63 passes whole, so the cut sits at that boundary.
  const QString hint = QString(70, QLatin1Char('x'));
  Icon->SetHint(hint);
  EXPECT_EQ(Icon->Hint(), hint);
  EXPECT_EQ(Platform->Tip, QString(63, QLatin1Char('x')));
  Icon->SetHint(QString(63, QLatin1Char('y')));
  EXPECT_EQ(Platform->Tip, QString(63, QLatin1Char('y')));
}

TEST_F(TrayIconTest, RefusalsRaiseTheirErrorsAndKeepTheState) {
  // Each case starts a fresh icon in the given visibility, switches refusal on, and expects the
  // matching ETrayIcon message with Visible() unchanged; for example, a refused Delete leaves the
  // icon visible.
  const struct {
    const char *Name;
    bool VisibleBefore;
    void (*Act)(TTrayIcon &);
    QString Message;
  } cases[] = {
      {"Add", false, [](TTrayIcon &icon) { icon.SetVisible(true); },
       QStringLiteral("Symbol konnte nicht geladen werden.")},
      {"Modify", true, [](TTrayIcon &icon) { icon.SetHint(QStringLiteral("neu")); },
       QStringLiteral("Symbol konnte nicht verändert werden.")},
      {"Delete", true, [](TTrayIcon &icon) { icon.SetVisible(false); },
       QStringLiteral("Symbol konnte nicht entfernt werden.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    auto platform = std::make_unique<TFakeTrayIconPlatform>();
    TFakeTrayIconPlatform &fake = *platform;
    // A separate icon per case, so a refusal in one case leaves no state behind for the next.
    TTrayIcon icon(std::move(platform));
    icon.SetVisible(c.VisibleBefore);
    fake.Refuse = true;
    try {
      c.Act(icon);
      ADD_FAILURE() << "no exception";
    } catch (const ETrayIcon &error) {
      EXPECT_EQ(error.Message(), c.Message);
    }
    EXPECT_EQ(icon.Visible(), c.VisibleBefore);
    fake.Refuse = false;
  }
}

TEST_F(TrayIconTest, ClicksWorkOnlyWhileEnabledAndOtherwiseBeep) {
  QMenu menu;
  menu.addAction(QStringLiteral("x"));
  Icon->SetPopupMenu(&menu);

  // While disabled, a double click and a context click each beep (2 beeps), and neither the
  // handler nor the menu runs; once enabled, both work and there is no further beep.
  Icon->SetEnabled(false);
  Platform->OnDoubleClick();
  Platform->OnContextClick(QPoint(10, 10));
  EXPECT_EQ(Beeps, 2);
  EXPECT_EQ(DoubleClicks, 0);
  EXPECT_FALSE(menu.isVisible());

  Icon->SetEnabled(true);
  Platform->OnDoubleClick();
  Platform->OnContextClick(QPoint(10, 10));
  EXPECT_EQ(Beeps, 2);
  EXPECT_EQ(DoubleClicks, 1);
  EXPECT_TRUE(menu.isVisible());
  // Hidden again so the open menu does not carry over into the next step.
  menu.hide();

  // Without a handler or a menu a click means nothing, not even a beep.
  Icon->SetEnabled(false);
  Icon->OnDblClick = nullptr;
  Icon->SetPopupMenu(nullptr);
  Platform->OnDoubleClick();
  Platform->OnContextClick(QPoint(10, 10));
  // Activation is included too: with nothing to do, it stays silent as well.
  Platform->OnActivate();
  EXPECT_EQ(Beeps, 2);
}

TEST_F(TrayIconTest, AHostsActivationDoesWhatTheDoubleClickDoes) {
  // With a host that shows its own menu, OnActivate acts like a double click: while enabled it
  // fires OnDblClick, while disabled it beeps instead.
  Platform->ShowsMenu = true;
  Platform->OnActivate();
  EXPECT_EQ(DoubleClicks, 1);
  EXPECT_EQ(Beeps, 0);
  Icon->SetEnabled(false);
  Platform->OnActivate();
  EXPECT_EQ(DoubleClicks, 1);
  EXPECT_EQ(Beeps, 1);
}

// Only a host that shows the menu itself gets it, and only there do its items go grey during a
// dialog: an XEmbed area cannot open the menu then at all. Items that were disabled before stay so.
TEST_F(TrayIconTest, TheMenuIsExportedOnlyToAHostAndItsItemsAreDisabledDuringADialog) {
  // One round for an area that pops the menu up itself (false) and one for a host (true); each
  // round resets the fake's exported menu and the icon's menu.
  for (const bool host : {false, true}) {
    SCOPED_TRACE(host);
    Platform->ShowsMenu = host;
    Platform->Exported = nullptr;
    Icon->SetPopupMenu(nullptr);
    Icon->SetEnabled(true);
    QMenu menu;
    QAction *open = menu.addAction(QStringLiteral("öffnen"));
    QAction *separator = menu.addSeparator();
    QAction *greyed = menu.addAction(QStringLiteral("grau"));
    greyed->setEnabled(false);
    Icon->SetPopupMenu(&menu);
    EXPECT_EQ(Platform->Exported, host ? &menu : nullptr);

    Icon->SetEnabled(false);
    EXPECT_EQ(open->isEnabled(), !host);
    EXPECT_TRUE(separator->isEnabled());
    EXPECT_FALSE(greyed->isEnabled());
    // Disabling twice and then enabling once restores the items, so repeated disables do not
    // stack; the item that was grey beforehand stays grey.
    Icon->SetEnabled(false);
    Icon->SetEnabled(true);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(greyed->isEnabled());

    // A menu handed over during a dialog is disabled at once; the one it replaces comes back.
    QMenu other;
    QAction *quit = other.addAction(QStringLiteral("beenden"));
    // A menu handed over while disabled gets its items greyed (on a host only), the replaced
    // menu's items come back, and a host receives the new menu.
    Icon->SetEnabled(false);
    Icon->SetPopupMenu(&other);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(quit->isEnabled(), !host);
    EXPECT_EQ(Platform->Exported, host ? &other : nullptr);
    Icon->SetEnabled(true);
    EXPECT_TRUE(quit->isEnabled());
    // Detached before the local menus are destroyed at the end of the loop body, so the icon keeps
    // no pointer to them.
    Icon->SetPopupMenu(nullptr);
  }
}

TEST(TrayIconLifetime, AVisibleIconIsRemovedAtTheEndEvenWhenRefused) {
  // Destroying a visible icon issues Delete even when the fake refuses, so the journal reads Add,
  // Delete either way; the journal outlives the fake, which dies with the icon.
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    QStringList journal;
    {
      auto platform = std::make_unique<TFakeTrayIconPlatform>();
      platform->Journal = &journal;
      TFakeTrayIconPlatform &fake = *platform;
      TTrayIcon icon(std::move(platform));
      icon.SetVisible(true);
      fake.Refuse = refuse;
    }
    EXPECT_EQ(journal, (QStringList{QStringLiteral("Add"), QStringLiteral("Delete")}));
  }
  QStringList journal;
  {
    auto platform = std::make_unique<TFakeTrayIconPlatform>();
    platform->Journal = &journal;
    // An icon that was never shown makes no call at all when it is destroyed.
    TTrayIcon icon(std::move(platform));
  }
  EXPECT_TRUE(journal.isEmpty()) << "a hidden icon is not removed";
}

} // namespace
