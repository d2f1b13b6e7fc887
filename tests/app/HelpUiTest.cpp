/*
 * Exercises the help user interface with real widgets. It covers ShowHelpTopic turning each help
 * failure into its message box, THelpWindowViewer keeping one window that scrolls to each topic,
 * and THelpKeyFilter mapping F1 to the nearest help context. It also checks that a help window
 * opened from a modal dialog stays usable. The fixture writes a long help file and captures
 * message boxes and help requests through handlers that are cleared after each test.
 */
#include "app_base_ui/MessageDialog.h"
#include "app_ui/AboutForm.h"
#include "app_ui/HelpCommands.h"
#include "app_ui/HelpViewer.h"
#include "common/TestEventLoop.h"
#include "events_ui/EventPropertiesForm.h"
#include "events_ui/NewEventForm.h"
#include "support/HelpRequest.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

struct TShownBox {
  QString Text;
  TMsgDlgType Type;
  bool operator==(const TShownBox &) const = default;
};

// A viewer that fails in a way the help does not know.
class TBrokenViewer final : public THelpViewer {
public:
  bool ShowTopic(const QString &, const QString &) override { throw std::runtime_error("kaputt"); }
  void CloseAll() override {}
};

class HelpUiTest : public testing::Test {
protected:
  // Activation goes through the window system and arrives later, so events are processed until the
  // window becomes active or the wait gives up.
  static bool IsActive(QWidget *window) {
    return ProcessEventsUntil([&] { return QApplication::activeWindow() == window; });
  }
  static bool Activate(QWidget *window) {
    window->activateWindow();
    return IsActive(window);
  }
  // Returns the first push button whose text equals caption exactly, mnemonic ampersand included;
  // returns null when none does.
  static QPushButton *ButtonOf(QWidget &window, const QString &caption) {
    for (QPushButton *button : window.findChildren<QPushButton *>())
      if (button->text() == caption)
        return button;
    return nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    SetMessageDialogHandler(
        [this](const QString &text, TMsgDlgType type, QMessageBox::StandardButtons) {
          // Every box is recorded with its type and answered Ok.
          Boxes.push_back({text, type});
          return QMessageBox::Ok;
        });
    HelpFile = Dir.filePath(QStringLiteral("help.html"));
    QFile file(HelpFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 200 paragraphs after each of the first two sections push the later anchors far down, so
    // jumping to a topic visibly moves the scroll bar.
    QByteArray html = "<html><body><h1><a name=\"hilfe-1005\"></a>Start</h1>";
    for (int i = 0; i < 200; ++i)
      html += "<p>Zeile</p>";
    html += "<h2><a name=\"hilfe-1002\"></a>Meldungen</h2>";
    for (int i = 0; i < 200; ++i)
      html += "<p>Zeile</p>";
    // The dialogs' topics: the about box, the properties and the new-event dialog.
    for (const char *id : {"1006", "1007", "1008"}) {
      html += QByteArray("<h2><a name=\"hilfe-") + id + "\"></a>Dialog</h2>";
      for (int i = 0; i < 50; ++i)
        html += "<p>Zeile</p>";
    }
    html += "</body></html>";
    file.write(html);
  }
  // The handlers capture this fixture or test locals, so both are cleared before those go away.
  void TearDown() override {
    SetMessageDialogHandler(nullptr);
    SetHelpHandler(nullptr);
  }

  QTemporaryDir Dir;
  QString HelpFile;
  std::vector<TShownBox> Boxes;
};

TEST_F(HelpUiTest, EveryFailureEndsInItsMessageBox) {
  const QString missing = Dir.filePath(QStringLiteral("missing.html"));
  // Each case gives whether the help file exists, whether a viewer is set and whether it throws,
  // the context asked for, and the one box expected.
  const struct {
    const char *Name;
    bool File, Viewer, Broken;
    int Context;
    TShownBox Box;
  } cases[] = {
      {"NoViewer",
       true,
       false,
       false,
       1005,
       {QStringLiteral("Für die Anzeige der Hilfe wird ein Hilfefenster benötigt, das in dieser "
                       "Umgebung nicht geöffnet werden kann."),
        mtInformation}},
      {"NoFile",
       false,
       true,
       false,
       1005,
       {QStringLiteral(
            "Die Hilfedatei wurde nicht gefunden. Bitte installieren Sie Klimo Zazaver neu."),
        mtError}},
      {"NoSection",
       true,
       true,
       false,
       1004,
       {QStringLiteral("Das Hilfethema wurde nicht gefunden."), mtError}},
      {"UnknownError",
       true,
       true,
       true,
       1005,
       {QStringLiteral("Bei dem Öffnen der Hilfe ist ein unbekannter Fehler aufgetreten."),
        mtError}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Boxes.clear();
    // A missing file is named instead of the written one; Broken takes precedence over Viewer, and
    // with neither set, no viewer is given.
    THTMLHelp help({c.File ? HelpFile : missing});
    if (c.Broken)
      help.SetViewer(std::make_unique<TBrokenViewer>());
    else if (c.Viewer)
      help.SetViewer(std::make_unique<THelpWindowViewer>());
    ShowHelpTopic(c.Context, help);
    EXPECT_EQ(Boxes, std::vector<TShownBox>{c.Box});
  }
}

TEST_F(HelpUiTest, OneHelpWindowShowsEachTopicAtItsSection) {
  THTMLHelp help({HelpFile});
  auto viewer = std::make_unique<THelpWindowViewer>();
  THelpWindowViewer &windows = *viewer;
  help.SetViewer(std::move(viewer));

  ShowHelpTopic(1005, help);
  EXPECT_TRUE(Boxes.empty());
  THelpWindow *window = windows.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->parentWidget(), nullptr) << "independent of the main window";
  // A small window makes the document taller than the view, so the scroll bar has room to move.
  window->resize(600, 300);
  QCoreApplication::processEvents();
  const QScrollBar *scroll = window->Browser().verticalScrollBar();
  const int start = scroll->value();

  ShowHelpTopic(1002, help);
  // The second topic reuses the same window and scrolls further down, to Meldungen.
  EXPECT_EQ(windows.Window(), window);
  EXPECT_GT(scroll->value(), start);
  EXPECT_TRUE(window->Browser().toPlainText().contains(QStringLiteral("Meldungen")));

  // Closed by the user, it comes back on the next request.
  window->close();
  ShowHelpTopic(1005, help);
  EXPECT_TRUE(windows.Window()->isVisible());

  // CloseAll drops the window, so the viewer reports none.
  help.CloseAll();
  EXPECT_EQ(windows.Window(), nullptr);
}

TEST_F(HelpUiTest, F1AsksForTheNearestContextFromTheFocusedWidgetUpwards) {
  std::vector<int> requests;
  SetHelpHandler([&](int id) { requests.push_back(id); });
  THelpKeyFilter filter;
  QApplication::instance()->installEventFilter(&filter);

  QDialog dialog;
  auto *layout = new QVBoxLayout(&dialog);
  auto *page = new QWidget(&dialog);
  auto *pageLayout = new QVBoxLayout(page);
  auto *edit = new QLineEdit(page);
  pageLayout->addWidget(edit);
  auto *own = new QLineEdit(&dialog);
  layout->addWidget(page);
  layout->addWidget(own);
  // Contexts are set on the dialog (1007) and on the lower edit (1003); page has none yet, so F1
  // in edit falls back to the dialog.
  SetHelpContext(&dialog, 1007);
  SetHelpContext(own, 1003);
  dialog.show();
  QApplication::setActiveWindow(&dialog);

  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  own->setFocus();
  QTest::keyClick(own, Qt::Key_F1);
  // Once page gets 1002, the nearest context from edit upwards is the page's.
  SetHelpContext(page, 1002);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  // Shift+F1 must not ask for help, since the expected list holds only three requests.
  QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(requests, (std::vector<int>{1007, 1003, 1002}));

  // A window without any context, even one opened over a window with one: F1 does nothing.
  QDialog plain(&dialog);
  auto *plainEdit = new QLineEdit(&plain);
  plain.show();
  QApplication::setActiveWindow(&plain);
  plainEdit->setFocus();
  QTest::keyClick(plainEdit, Qt::Key_F1);
  EXPECT_EQ(requests.size(), 3u);
  // The lookup stops at the window: plain's parent dialog has 1007, yet plainEdit finds none.
  EXPECT_EQ(FindHelpContext(plainEdit), 0);
}

// F1 in a dialog opens help while the dialog waits for the user. The help window is not blocked
// by the dialog: it takes keys and can be closed; F1 again in the dialog brings the same window to
// the front. The dialog still blocks the window it belongs to.
TEST_F(HelpUiTest, HelpOpenedFromADialogStaysUsableWhileTheDialogIsOpen) {
  THTMLHelp help({HelpFile});
  auto viewer = std::make_unique<THelpWindowViewer>();
  THelpWindowViewer &windows = *viewer;
  help.SetViewer(std::move(viewer));
  // Every F1 request is shown through ShowHelpTopic, so any failure would surface as a box, which
  // is checked at the end.
  SetHelpHandler([&](int id) { ShowHelpTopic(id, help); });
  THelpKeyFilter filter;
  QApplication::instance()->installEventFilter(&filter);
  QMainWindow owner;
  auto *ownerEdit = new QLineEdit(&owner);
  owner.setCentralWidget(ownerEdit);
  owner.show();
  ASSERT_TRUE(Activate(&owner));
  // This is a baseline: the same kind of key sent to the owner's window handle reaches its edit
  // while no dialog is open, so the later check with x shows blocking rather than a lost key.
  QTest::keyClick(owner.windowHandle(), 'a');
  ASSERT_EQ(ownerEdit->text(), QStringLiteral("a")) << "the owner takes keys without a dialog";
  ownerEdit->clear();

  // Each dialog comes with the window title expected while it is open and a factory that parents
  // it to owner.
  const struct {
    const char *Title;
    std::function<std::unique_ptr<QDialog>()> Make;
  } dialogs[] = {
      {"Neues Ereignis", [&] { return std::make_unique<TNewEventForm>(&owner); }},
      {"Eigenschaften von Temperaturereignis",
       [&] { return std::make_unique<TEventPropertiesForm>(&owner); }},
      {"Über Klimo Zazaver", [&] { return CreateProgramAboutForm(&owner); }},
  };
  for (const auto &d : dialogs) {
    SCOPED_TRACE(d.Title);
    const std::unique_ptr<QDialog> dialog = d.Make();
    bool checked = false;
    // Whatever fails, the dialog closes, so the test never waits on it.
    const auto whileOpen = [&] {
      ASSERT_EQ(QApplication::activeModalWidget(), dialog.get());
      EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(d.Title));
      ASSERT_TRUE(Activate(dialog.get()));
      QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog.get();
      QTest::keyClick(focus, Qt::Key_F1);
      THelpWindow *window = windows.Window();
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(IsActive(window)) << "help comes to the front";

      // Keys and clicks reach it through the window system, which drops them for a window that
      // a modal one blocks.
      window->Browser().setFocus();
      const QScrollBar *scroll = window->Browser().verticalScrollBar();
      const int atTopic = scroll->value();
      // PageDown must move the view below where the topic placed it.
      QTest::keyClick(window->windowHandle(), Qt::Key_PageDown);
      EXPECT_GT(scroll->value(), atTopic);
      const int paged = scroll->value();
      const QPushButton *contents = ButtonOf(*window, QStringLiteral("&Inhalt"));
      ASSERT_NE(contents, nullptr);
      // The button's centre is mapped into window coordinates because the click goes to the window
      // handle.
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                        contents->mapTo(window, contents->rect().center()));
      EXPECT_LT(scroll->value(), paged) << "up to the start page";

      // Back in the dialog, F1 again brings the same window forward.
      ASSERT_TRUE(Activate(dialog.get()));
      QTest::keyClick(focus, Qt::Key_F1);
      EXPECT_EQ(windows.Window(), window);
      EXPECT_TRUE(IsActive(window));

      // The dialog still blocks the window it belongs to.
      QTest::keyClick(owner.windowHandle(), 'x');
      EXPECT_EQ(ownerEdit->text(), QString());
      checked = true;
    };
    // A zero timer fires once exec has started its event loop, that is, while the dialog is modal;
    // reject then ends exec.
    QTimer::singleShot(0, [&] {
      whileOpen();
      dialog->reject();
    });
    dialog->exec();
    // This fails when whileOpen stopped early at an ASSERT.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(owner.isVisible());
    EXPECT_TRUE(Boxes.empty());
  }
  QApplication::instance()->removeEventFilter(&filter);
}

} // namespace
