/*
 * Tests the about box that CreateProgramAboutForm builds: its size, picture, button, the six
 * labels with their fonts and link kinds, closing by key, the button's hint in the owner's status
 * bar, opening links through a fake desktop, and which rendering AppPicture picks for a screen's
 * pixel ratio. The fixture swaps the message dialog handler for one that records each text in
 * Boxes and answers Ok, so a test can check that no box appeared without a dialog blocking it.
 * Label finds a label by caption, and Click clicks into it.
 */
#include "app_ui/AboutForm.h"

#include "app_base_ui/MessageDialog.h"
#include "app_ui/AppIcons.h"
#include "common/FakeDesktop.h"
#include "support/HelpRequest.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AboutFormTest : public testing::Test {
protected:
  void SetUp() override {
    SetMessageDialogHandler([this](const QString &text, TMsgDlgType, QMessageBox::StandardButtons) {
      Boxes << text;
      return QMessageBox::Ok;
    });
    // Built with no owner, so the form is held only by the fixture and freed in TearDown.
    Form = CreateProgramAboutForm(nullptr);
  }
  void TearDown() override {
    // The form goes first, while the recording handler is still installed, and the handler is
    // reset only after that.
    Form.reset();
    SetMessageDialogHandler(nullptr);
  }
  // Linear search by caption that returns nullptr when no label matches, so callers that may miss
  // check it before dereferencing.
  TAboutFormLabel *Label(const QString &caption) {
    for (int i = 0; i < Form->Labels.Count(); ++i)
      if (Form->Labels.Items(i).Caption() == caption)
        return &Form->Labels.Items(i);
    return nullptr;
  }
  void Click(TAboutFormLabel &label) {
    // Clicks two pixels in from the label's top-left corner, a point inside any label that has
    // some size.
    QTest::mouseClick(&label.Control(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  }

  std::unique_ptr<TAboutForm> Form;
  QStringList Boxes;
};

TEST_F(AboutFormTest, IsLaidOutAsThePictureTheSixLabelsAndTheButton) {
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Über Klimo Zazaver"));
  EXPECT_EQ(Form->size(), QSize(400, 160));
  EXPECT_EQ(HelpContext(Form.get()), 1006);
  EXPECT_EQ(Form->palette().color(QPalette::Window), QColor(Qt::white));

  ASSERT_EQ(Form->Bitmaps.Count(), 1);
  TAboutFormBitmap &picture = Form->Bitmaps.Items(0);
  EXPECT_EQ(picture.ResourceName(), QStringLiteral("Z_ABOUT"));
  EXPECT_EQ(picture.Control().geometry(), QRect(0, 0, 400, 66));

  const QPushButton &button = Form->Button();
  EXPECT_EQ(button.text(), QStringLiteral("OK"));
  // The button sits 11 pixels from the right and bottom edges: with a width of 75 it is at x = 400
  // - 75 - 11 = 314.
  EXPECT_EQ(button.x(), 400 - button.width() - 11);
  EXPECT_EQ(button.y(), 160 - button.height() - 11);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Fenster schließen"));
  EXPECT_EQ(button.statusTip(), QStringLiteral("Schließt das Fenster."));

  const struct {
    QString Caption;
    int Left, Top;
    bool Bold, Underlined;
    TLinkKind Link;
  } rows[] = {
      {QStringLiteral("Version 1.1"), 11, 81, true, false, lnNone},
      {QStringLiteral("Kontakt & Support:"), 11, 101, true, false, lnNone},
      {QStringLiteral("Internet:"), 25, 118, false, false, lnNone},
      {QStringLiteral("www.klimobox.example"), 90, 118, false, true, lnURL},
      {QStringLiteral("E-Mail:"), 25, 135, false, false, lnNone},
      {QStringLiteral("support@klimobox.example"), 90, 135, false, true, lnEmail},
  };
  ASSERT_EQ(Form->Labels.Count(), 6);
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Caption.toStdString());
    TAboutFormLabel *label = Label(row.Caption);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Control().pos(), QPoint(row.Left, row.Top));
    EXPECT_EQ(label->Font().bold(), row.Bold);
    EXPECT_EQ(label->Font().underline(), row.Underlined);
    // A line height of at most 15 keeps a row's text within the 17 pixels between the rows at tops
    // 118 and 135.
    EXPECT_LE(QFontMetrics(label->Font()).height(), 15);
    EXPECT_EQ(label->LinkKind(), row.Link);
    // Only the two link labels show the pointing hand; the four plain labels keep the arrow.
    EXPECT_EQ(label->Control().cursor().shape(),
              row.Link == lnNone ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // "&" is shown as it is, and the whole caption fits into the dialog.
    EXPECT_EQ(label->Control().text(), row.Caption);
    EXPECT_LE(label->Control().geometry().right(), 400);
  }
  EXPECT_EQ(Label(QStringLiteral("www.klimobox.example"))->URL,
            QStringLiteral("https://www.klimobox.example/"));
  TAboutFormLabel *mail = Label(QStringLiteral("support@klimobox.example"));
  EXPECT_EQ(mail->EmailTo, QStringLiteral("support@klimobox.example"));
  EXPECT_EQ(mail->EmailSubject, QStringLiteral("Klimo Zazaver 1.1"));
}

TEST_F(AboutFormTest, EnterAndEscBothClose) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    // A fresh form for each key, since the key before it has already closed the previous one.
    Form = CreateProgramAboutForm(nullptr);
    Form->show();
    QTest::keyClick(Form.get(), key);
    EXPECT_FALSE(Form->isVisible());
  }
}

// The button's status text shows in the status bar of the window that opened the box.
TEST_F(AboutFormTest, TheButtonsHintShowsInTheOwnersStatusBar) {
  QMainWindow owner;
  QStatusBar *bar = owner.statusBar();
  owner.show();
  // Freed before its owner, as the window frees it.
  const std::unique_ptr<TAboutForm> form = CreateProgramAboutForm(&owner);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QPushButton &button = form->Button();
  // The pointer is first placed inside the form away from the button, so the next move onto the
  // button crosses its border.
  QTest::mouseMove(form.get(), QPoint(1, 1));
  QTest::mouseMove(&button, button.rect().center());
  EXPECT_EQ(bar->currentMessage(), QStringLiteral("Schließt das Fenster."));
  EXPECT_EQ(button.toolTip(), QStringLiteral("Fenster schließen"));
  QTest::keyClick(&button, Qt::Key_Return);
  // Pressing the button closes the box and leaves the status bar empty again.
  EXPECT_EQ(bar->currentMessage(), QString());
}

TEST_F(AboutFormTest, TheLinksOpenTheBrowserAndTheMailProgram) {
  TFakeDesktop desktop;
  desktop.InstallBrowser();
  desktop.InstallMailer();
  Form->show();

  Click(*Label(QStringLiteral("www.klimobox.example")));
  EXPECT_EQ(desktop.Recorded(QStringLiteral("browser")),
            QStringList{QStringLiteral("https://www.klimobox.example/")});
  Click(*Label(QStringLiteral("support@klimobox.example")));
  EXPECT_EQ(
      desktop.Recorded(QStringLiteral("mailer")),
      QStringList{QStringLiteral("mailto:support@klimobox.example?Subject=Klimo%20Zazaver%201.1")});
  // Following a link leaves the box open.
  EXPECT_TRUE(Form->isVisible());
}

// The desktop's lookup of the browser may take seconds: the click returns at once, the link shows
// a busy pointer until the browser has been started, and the box goes on working meanwhile.
TEST_F(AboutFormTest, ALinkOpensBesideTheWindowWhileTheDesktopIsSlow) {
  TFakeDesktop desktop;
  desktop.InstallBrowser();
  desktop.SlowQueries(2);
  Form->show();
  TAboutFormLabel &link = *Label(QStringLiteral("www.klimobox.example"));
  Click(link);
  EXPECT_TRUE(link.Opening()) << "the click waited for the desktop";
  EXPECT_EQ(link.Control().cursor().shape(), Qt::BusyCursor);
  // This second click comes while the link is still opening, and the browser stays recorded only
  // once.
  Click(link); // meanwhile nothing more happens
  EXPECT_EQ(desktop.Recorded(QStringLiteral("browser")),
            QStringList{QStringLiteral("https://www.klimobox.example/")});
  // Runs the event loop until the link reports that opening has ended, then expects the pointing
  // hand to be back.
  EXPECT_TRUE(ProcessEventsUntil([&] { return !link.Opening(); }));
  EXPECT_EQ(link.Control().cursor().shape(), Qt::PointingHandCursor);
}

// On a screen of device pixel ratio 2 the picture is its 2x rendering, not the small one scaled
// up; its size on screen stays the same. A ratio no rendering was made for takes the next larger
// one, and beyond the largest the largest.
TEST(AppPictureTest, TakesTheRenderingMadeForTheScreensPixelRatio) {
  const struct {
    qreal Ratio;
    QSize Pixels;
  } cases[] = {{1.0, {400, 66}}, {1.5, {800, 132}}, {2.0, {800, 132}}, {3.0, {800, 132}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Ratio);
    const QPixmap picture = AppPicture(QStringLiteral("Z_ABOUT"), c.Ratio);
    EXPECT_EQ(picture.size(), c.Pixels);
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(400, 66));
  }
  // A resource name with no picture gives a null pixmap instead of an error.
  EXPECT_TRUE(AppPicture(QStringLiteral("GIBTESNICHT"), 2.0).isNull());
}

TEST_F(AboutFormTest, WithoutBrowserOrMailProgramAClickShowsNothing) {
  TFakeDesktop desktop;
  Form->show();
  for (const QString &caption :
       {QStringLiteral("Version 1.1"), QStringLiteral("www.klimobox.example"),
        QStringLiteral("support@klimobox.example")})
    Click(*Label(caption));
  EXPECT_TRUE(Boxes.isEmpty());
  EXPECT_TRUE(Form->isVisible());
}

} // namespace
