/*
 * Drives the whole main window with a fake notification area supplied through the tray platform
 * factory, simulated boxes in a temporary ports folder, and message boxes and help requests
 * replaced by recording handlers. SetUp installs the factory and the dialog handler before any
 * form exists, CreateForm builds the window from command-line arguments and waits for its first
 * connect attempt, and TearDown destroys the form and the simulator before clearing the global
 * handlers. The tests check a hidden start, the tray menu and its help ids, minimising into the
 * tray, how dialogs disable the icon and its menu, the about box, F1 on each page, and the icon
 * animation per poll.
 */
#include "ConnectWait.h"
#include "FakeTrayIconPlatform.h"
#include "app/CommandLine.h"
#include "app_ui/Logger.h"
#include "app_ui/MainForm.h"
#include "app_ui/TrayIcon.h"
#include "common/TestEventLoop.h"
#include "device_testing/SealedSerialPlatform.h"
#include "klimobox-sim/KlimoboxSimulator.h"
#include "support/HelpRequest.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The main window with a fake notification area, on simulated boxes in a private ports folder.
class TrayMainFormTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    // The factory runs when the form creates its tray icon, so Docked and HostShowsMenu must be
    // set before CreateForm; Platform then points at the fake owned by that icon and changes with
    // every new form.
    SetTrayIconPlatformFactory([this] {
      auto platform = std::make_unique<TFakeTrayIconPlatform>();
      platform->Docked = Docked;
      platform->ShowsMenu = HostShowsMenu;
      Platform = platform.get();
      return platform;
    });
    // Every message box is recorded in Boxes and answered Ok without being shown; DuringDialog
    // runs inside the box, which is where tests probe the tray while a dialog is open.
    SetMessageDialogHandler([this](const QString &text, TMsgDlgType, QMessageBox::StandardButtons) {
      Boxes << text;
      if (DuringDialog)
        DuringDialog();
      return QMessageBox::Ok;
    });
  }
  void TearDown() override {
    // The form goes first, so the window and its icon are gone before the simulator and the
    // handlers; the global handlers are cleared so that a later test never calls into this
    // destroyed fixture.
    Form.reset();
    Simulator.reset();
    SetTrayIconPlatformFactory(nullptr);
    SetMessageDialogHandler(nullptr);
    SetHelpHandler(nullptr);
  }
  TMainForm &CreateForm(const QStringList &args) {
    TCommandLineParameters commandLine(args);
    // Only the ports of this test's folder exist for the window, never the machine's own.
    Form = std::make_unique<TMainForm>(
        ParseStartOptions(commandLine),
        std::make_shared<TPortsDirectoryPlatform>(Dir.path().toStdString()));
    // Tests start only after the first connect attempt; OnBeep is attached after construction, so
    // beeps during construction are not counted.
    WaitForConnectAttempt(*Form);
    Form->TrayIcon().OnBeep = [this] { ++Beeps; };
    // Help requests are recorded instead of shown.
    SetHelpHandler([this](int id) { HelpRequests.push_back(id); });
    return *Form;
  }
  void StartSimulator(int port) {
    TSimulatorOptions options;
    options.Port = port;
    options.PortsDir = Dir.path().toStdString();
    Simulator = std::make_unique<TKlimoboxSimulator>(options);
    Simulator->Start();
  }
  // value() yields null for an index past the end instead of failing.
  QAction *TrayAction(int index) { return Form->TrayMenu().actions().value(index); }
  QString FirstTrayCaption() { return TrayAction(0)->text(); }
  // Whether the tray menu's items (not its separators) are enabled: "all", "none" or "some".
  QString TrayItemsEnabled() {
    int enabled = 0;
    int items = 0;
    for (QAction *action : Form->TrayMenu().actions()) {
      if (action->isSeparator())
        continue;
      ++items;
      enabled += action->isEnabled() ? 1 : 0;
    }
    // A menu with no items gives enabled == items == 0 and so reports "all".
    return enabled == items ? QStringLiteral("all")
           : enabled == 0   ? QStringLiteral("none")
                            : QStringLiteral("some");
  }
  QAction *MenuAction(const QString &caption) {
    // Compares each menu-bar menu's items by exact caption, ampersand included, and returns null
    // when none matches.
    for (QAction *menu : Form->menuBar()->actions())
      for (QAction *action : menu->menu()->actions())
        if (action->text() == caption)
          return action;
    return nullptr;
  }

  QTemporaryDir Dir;
  bool Docked = true;
  bool HostShowsMenu = false;
  TFakeTrayIconPlatform *Platform = nullptr;
  std::unique_ptr<TKlimoboxSimulator> Simulator;
  std::unique_ptr<TMainForm> Form;
  QStringList Boxes;
  std::function<void()> DuringDialog;
  std::vector<int> HelpRequests;
  int Beeps = 0;
};

TEST_F(TrayMainFormTest, StartedHiddenOnlyTheIconShowsAndADoubleClickTogglesTheWindow) {
  // /hidden starts with only the icon: it is added first, shows TRAYOFF without a connection, and
  // its first item offers to open; each double click toggles the window and that caption.
  TMainForm &form = CreateForm({QStringLiteral("/hidden")});
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.TrayIcon().Visible());
  EXPECT_EQ(Platform->Calls.first(), QStringLiteral("Add"));
  EXPECT_EQ(form.TrayIcon().IconName(), QStringLiteral("TRAYOFF"));
  EXPECT_EQ(Platform->Tip, QStringLiteral("Klimo Zazaver"));
  EXPECT_EQ(FirstTrayCaption(), QStringLiteral("&Klimo Zazaver öffnen"));
  EXPECT_EQ(Platform->Exported, nullptr) << "the right button pops the menu up, not the area";

  Platform->OnDoubleClick();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(FirstTrayCaption(), QStringLiteral("&Klimo Zazaver schließen"));
  Platform->OnDoubleClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(FirstTrayCaption(), QStringLiteral("&Klimo Zazaver öffnen"));
  EXPECT_TRUE(form.TrayIcon().Visible()) << "the icon stays while the window hides";
}

TEST_F(TrayMainFormTest, TheTrayMenuHasItsItemsInOrderWithTheBoldDefaultFirst) {
  // Separators are listed as "-"; the first item must be the bold default, and the icon must use
  // this menu as its popup.
  CreateForm({});
  QStringList captions;
  for (QAction *action : Form->TrayMenu().actions())
    captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(captions,
            (QStringList{QStringLiteral("&Klimo Zazaver schließen"), QStringLiteral("-"),
                         QStringLiteral("&Hilfe"), QStringLiteral("&Über Klimo Zazaver..."),
                         QStringLiteral("-"), QStringLiteral("Klimo Zazaver &beenden")}));
  EXPECT_EQ(Form->TrayMenu().defaultAction(), TrayAction(0));
  EXPECT_TRUE(TrayAction(0)->font().bold());
  EXPECT_EQ(Form->TrayIcon().PopupMenu(), &Form->TrayMenu());

  // The tray's help item (index 2) and the menu bar's help topics request ids 1004 and 1005
  // respectively.
  TrayAction(2)->trigger();
  MenuAction(QStringLiteral("&Hilfethemen"))->trigger();
  EXPECT_EQ(HelpRequests, (std::vector<int>{1004, 1005}));
}

TEST_F(TrayMainFormTest, QuittingFromTheTrayMenuClosesAHiddenWindow) {
  TMainForm &form = CreateForm({QStringLiteral("/hidden")});
  bool closed = false;
  QObject::connect(&form, &TMainForm::Closed, [&] { closed = true; });
  // Index 5 is the quit item; it closes the form even though the window is hidden.
  TrayAction(5)->trigger();
  EXPECT_TRUE(closed);
}

TEST_F(TrayMainFormTest, MinimisingHidesIntoTheNotificationAreaOnlyWhereOneExists) {
  // Docked: minimising hides the window into the tray, which happens only through the event loop,
  // so the test waits for it, and a double click restores it unminimised. Undocked: the window
  // stays minimised but visible, and a double click still restores it.
  for (const bool docked : {true, false}) {
    SCOPED_TRACE(docked);
    Docked = docked;
    TMainForm &form = CreateForm({});
    ASSERT_TRUE(form.isVisible());
    form.showMinimized();
    if (docked) {
      EXPECT_TRUE(ProcessEventsUntil([&] { return !form.isVisible(); }));
      EXPECT_EQ(FirstTrayCaption(), QStringLiteral("&Klimo Zazaver öffnen"));
      Platform->OnDoubleClick();
      EXPECT_TRUE(form.isVisible());
      EXPECT_FALSE(form.isMinimized());
    } else {
      QCoreApplication::processEvents();
      EXPECT_TRUE(form.isVisible());
      EXPECT_TRUE(form.isMinimized());
      EXPECT_EQ(FirstTrayCaption(), QStringLiteral("&Klimo Zazaver öffnen"));
      // A double click on an icon that appears later brings the window back.
      Platform->OnDoubleClick();
      EXPECT_FALSE(form.isMinimized());
    }
    // Each round needs its own form so that the factory reads the new Docked value.
    Form.reset();
  }
}

TEST_F(TrayMainFormTest, WithoutANotificationAreaHiddenMeansMinimised) {
  Docked = false;
  // Without an area, /hidden yields a visible, minimised window instead of a hidden one.
  TMainForm &form = CreateForm({QStringLiteral("/hidden")});
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.isMinimized());
}

TEST_F(TrayMainFormTest, WhileADialogIsOpenTheIconOnlyBeeps) {
  // Inside the box, a double click and a context click each beep (2), the window stays hidden and
  // the menu closed; afterwards a double click opens the window with no further beep.
  TMainForm &form = CreateForm({QStringLiteral("/hidden")});
  bool visibleDuringDialog = true;
  DuringDialog = [&] {
    Platform->OnDoubleClick();
    Platform->OnContextClick(QPoint(5, 5));
    visibleDuringDialog = form.isVisible();
  };
  form.MessageDialog(QStringLiteral("Test"), mtInformation, QMessageBox::Ok);
  EXPECT_EQ(Beeps, 2);
  EXPECT_FALSE(visibleDuringDialog);
  EXPECT_FALSE(form.TrayMenu().isVisible());

  Platform->OnDoubleClick();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Beeps, 2);
}

// A StatusNotifierItem host: its left click activates, it shows the exported menu itself.
TEST_F(TrayMainFormTest, OnAHostTheActivationTogglesAndTheMenuIsExported) {
  // On a host the menu is exported at creation; during a dialog an activation beeps once without
  // hiding the window and every item is greyed, and afterwards all items are back and the next
  // activation hides the window.
  HostShowsMenu = true;
  TMainForm &form = CreateForm({QStringLiteral("/hidden")});
  EXPECT_EQ(Platform->Exported, &form.TrayMenu());
  EXPECT_EQ(FirstTrayCaption(), QStringLiteral("&Klimo Zazaver öffnen"));

  Platform->OnActivate();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(FirstTrayCaption(), QStringLiteral("&Klimo Zazaver schließen"));

  bool visibleDuringDialog = false;
  QString itemsDuringDialog;
  DuringDialog = [&] {
    Platform->OnActivate();
    visibleDuringDialog = form.isVisible();
    itemsDuringDialog = TrayItemsEnabled();
  };
  form.MessageDialog(QStringLiteral("Test"), mtInformation, QMessageBox::Ok);
  EXPECT_EQ(Beeps, 1);
  EXPECT_TRUE(visibleDuringDialog) << "the activation during the dialog hid the window";
  EXPECT_EQ(itemsDuringDialog, QStringLiteral("none"));
  EXPECT_EQ(TrayItemsEnabled(), QStringLiteral("all"));

  Platform->OnActivate();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(FirstTrayCaption(), QStringLiteral("&Klimo Zazaver öffnen"));
}

// A message box over a dialog (a name clash in the properties dialog, the save question of a quit
// signal) closes first; the tray stays off until the dialog below closes too.
TEST_F(TrayMainFormTest, TheModalStateEndsOnlyWithTheOutermostDialog) {
  // Per kind of area: an explicit modal state plus two nested boxes; after both boxes close, the
  // explicit state still keeps the icon off, so a click beeps a second time and the items are grey
  // only on a host.
  for (const bool host : {false, true}) {
    SCOPED_TRACE(host);
    HostShowsMenu = host;
    Beeps = 0;
    Boxes.clear();
    TMainForm &form = CreateForm({QStringLiteral("/hidden")});
    // A host toggles the window on activation, the other area on a double click.
    const auto click = [&] { host ? Platform->OnActivate() : Platform->OnDoubleClick(); };

    form.SetModalState(true);
    // Stays -1 if the inner box's branch never ran.
    int beepsInBox = -1;
    DuringDialog = [&] {
      // Two message boxes deep: the inner one opens nothing more.
      if (Boxes.size() > 1)
        return;
      form.MessageDialog(QStringLiteral("innen"), mtError, QMessageBox::Ok);
      click();
      beepsInBox = Beeps;
    };
    form.MessageDialog(QStringLiteral("außen"), mtConfirmation, QMessageBox::Ok);
    DuringDialog = nullptr;
    EXPECT_EQ(beepsInBox, 1);
    EXPECT_TRUE(form.ModalState());
    EXPECT_FALSE(form.TrayIcon().Enabled());
    EXPECT_EQ(TrayItemsEnabled(), host ? QStringLiteral("none") : QStringLiteral("all"));
    click();
    EXPECT_EQ(Beeps, 2);
    EXPECT_FALSE(form.isVisible());

    form.SetModalState(false);
    EXPECT_FALSE(form.ModalState());
    EXPECT_TRUE(form.TrayIcon().Enabled());
    EXPECT_EQ(TrayItemsEnabled(), QStringLiteral("all"));
    click();
    EXPECT_TRUE(form.isVisible());

    // One end too many leaves no debt behind: the next dialog still turns the tray off.
    form.SetModalState(false);
    form.SetModalState(true);
    EXPECT_TRUE(form.ModalState());
    EXPECT_FALSE(form.TrayIcon().Enabled());
    form.SetModalState(false);
    // Reset so that the next round's form gets a fresh fake with the new HostShowsMenu value.
    Form.reset();
  }
}

// The quit signal's save question while the about box is open: answered with Cancel, the program
// stays, and the tray stays off until the about box closes.
TEST_F(TrayMainFormTest, TheSaveQuestionOverTheAboutBoxLeavesTheTrayOff) {
  TMainForm &form = CreateForm({});
  // The modified document makes close() ask its question through the message handler, which is
  // counted in Boxes.
  form.Document().SetModified(true);
  bool checked = false;
  // The zero-delay timer fires once ShowAbout has entered the about box's modal loop, so these
  // checks run while the box is open.
  QTimer::singleShot(0, [&] {
    QWidget *about = QApplication::activeModalWidget();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(form.close()) << "Cancel keeps the program";
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(form.ModalState());
    Platform->OnDoubleClick();
    EXPECT_EQ(Beeps, 1);
    EXPECT_TRUE(form.isVisible());
    // Escape goes to the focused widget, or to the box itself, and closes it so that ShowAbout
    // returns.
    QTest::keyClick(about->focusWidget() ? about->focusWidget() : about, Qt::Key_Escape);
    checked = true;
  });
  form.ShowAbout();
  // checked proves the timer body ran inside the about box before ShowAbout returned.
  EXPECT_TRUE(checked);
  EXPECT_FALSE(form.ModalState());
  EXPECT_TRUE(form.TrayIcon().Enabled());
}

TEST_F(TrayMainFormTest, TheAboutBoxIsModalAndAnswersF1With1006) {
  TMainForm &form = CreateForm({});
  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget *about = QApplication::activeModalWidget();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Über Klimo Zazaver"));
    EXPECT_TRUE(form.ModalState());
    EXPECT_FALSE(form.TrayIcon().Enabled());
    QWidget *focus = about->focusWidget() ? about->focusWidget() : about;
    // F1 inside the box must request id 1006, then Escape closes it.
    QTest::keyClick(focus, Qt::Key_F1);
    QTest::keyClick(focus, Qt::Key_Escape);
    checked = true;
  });
  MenuAction(QStringLiteral("&Über..."))->trigger();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(form.ModalState());
  EXPECT_TRUE(form.TrayIcon().Enabled());
  EXPECT_EQ(HelpRequests, std::vector<int>{1006});
}

TEST_F(TrayMainFormTest, F1ShowsTheTopicOfTheActivePage) {
  TMainForm &form = CreateForm({});
  // The form is made active so the key clicks below reach its widgets.
  QApplication::setActiveWindow(&form);
  const struct {
    int Page;
    int Context;
  } pages[] = {{3, 1002}, {1, 1000}, {2, 1001}, {0, 1003}};
  for (const auto &page : pages) {
    SCOPED_TRACE(page.Page);
    HelpRequests.clear();
    form.Pages().setCurrentIndex(page.Page);
    form.Pages().tabBar()->setFocus();
    // F1 goes to the focused tab bar, so the context comes from the current page alone.
    QTest::keyClick(form.Pages().tabBar(), Qt::Key_F1);
    EXPECT_EQ(HelpRequests, std::vector<int>{page.Context});
  }
}

TEST_F(TrayMainFormTest, TheIconAnimatesWithEveryPollAndContinuesAfterReconnecting) {
  // The simulator uses port 5 in the same folder; /com:5 with /connect connects at start.
  StartSimulator(5);
  TMainForm &form = CreateForm({QStringLiteral("/com:5"), QStringLiteral("/connect")});
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  EXPECT_EQ(form.TrayIcon().IconName(), QStringLiteral("TRAY0"));

  // The connect shows frame 0, every stored poll the next one.
  int polls = 0;
  // Up to 30 seconds per count; after n stored polls the icon is TRAY(n mod 4), so 5 polls show
  // TRAY1.
  for (int wanted = 1; wanted <= 5; ++wanted) {
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return form.Acquisition().Measurements().Count() >= wanted; },
                           std::chrono::seconds(30)));
    polls = form.Acquisition().Measurements().Count();
    EXPECT_EQ(form.TrayIcon().IconName(), QStringLiteral("TRAY%1").arg(polls % 4));
  }

  // Disconnecting shows TRAYOFF; the count taken here is the base for the reconnect, which shows
  // the next frame: 5 stored polls give TRAY2.
  form.Disconnect();
  EXPECT_EQ(form.TrayIcon().IconName(), QStringLiteral("TRAYOFF"));
  polls = form.Acquisition().Measurements().Count();
  form.Connect();
  ASSERT_TRUE(WaitForConnectAttempt(form));
  ASSERT_EQ(form.Acquisition().ConnectionState(), csConnected);
  EXPECT_EQ(form.TrayIcon().IconName(), QStringLiteral("TRAY%1").arg((polls + 1) % 4));
}

} // namespace
