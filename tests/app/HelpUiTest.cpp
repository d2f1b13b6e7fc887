#include "app_base_ui/MessageDialog.h"
#include "app_ui/HelpCommands.h"
#include "app_ui/HelpViewer.h"
#include "support/HelpRequest.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    SetMessageDialogHandler(
        [this](const QString &text, TMsgDlgType type, QMessageBox::StandardButtons) {
          Boxes.push_back({text, type});
          return QMessageBox::Ok;
        });
    HelpFile = Dir.filePath(QStringLiteral("help.html"));
    QFile file(HelpFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray html = "<html><body><h1><a name=\"hilfe-1005\"></a>Start</h1>";
    for (int i = 0; i < 200; ++i)
      html += "<p>Zeile</p>";
    html += "<h2><a name=\"hilfe-1002\"></a>Meldungen</h2>";
    for (int i = 0; i < 200; ++i)
      html += "<p>Zeile</p>";
    html += "</body></html>";
    file.write(html);
  }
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
  window->resize(600, 300);
  QCoreApplication::processEvents();
  const QScrollBar *scroll = window->Browser().verticalScrollBar();
  const int start = scroll->value();

  ShowHelpTopic(1002, help);
  EXPECT_EQ(windows.Window(), window);
  EXPECT_GT(scroll->value(), start);
  EXPECT_TRUE(window->Browser().toPlainText().contains(QStringLiteral("Meldungen")));

  // Closed by the user, it comes back on the next request.
  window->close();
  ShowHelpTopic(1005, help);
  EXPECT_TRUE(windows.Window()->isVisible());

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
  SetHelpContext(&dialog, 1007);
  SetHelpContext(own, 1003);
  dialog.show();
  QApplication::setActiveWindow(&dialog);

  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  own->setFocus();
  QTest::keyClick(own, Qt::Key_F1);
  SetHelpContext(page, 1002);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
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
  EXPECT_EQ(FindHelpContext(plainEdit), 0);
}

} // namespace
