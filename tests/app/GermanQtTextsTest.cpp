/*
 * Checks that Qt's own German button texts are loaded even though the suite runs in the C locale,
 * and supplies the program's main, which runs every test on Qt's offscreen platform.
 */
#include "app_ui/Application.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// The suite runs with LANG=C and LC_ALL=C: Qt's standard buttons must speak German all the same.
TEST(GermanQtTextsTest, StandardButtonsAreGermanWhateverTheLocale) {
  ASSERT_EQ(qgetenv("LC_ALL"), QByteArray("C"));
  ASSERT_TRUE(TApplication::LoadGermanQtTranslations())
      << "Qt's German translations are missing (package qt6-translations-l10n)";
  QMessageBox box(QMessageBox::Question, QStringLiteral("Klimo Zazaver"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
  EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

} // namespace

int main(int argc, char **argv) {
  // This is set before the application object exists, because Qt picks its platform plugin when
  // that object is built.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
