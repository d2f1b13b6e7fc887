/*
 * Tests TLogger's line handling, trimming, and per-piece colour and weight by reading its
 * QTextDocument directly.
 */
#include "app_ui/Logger.h"

#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

QTextCharFormat FormatAt(TLogger &logger, int block, int position) {
  QTextCursor cursor(logger.document()->findBlockByNumber(block));
  // charFormat reports the character before the cursor, hence the +1; for example, position 9 in
  // block 0 reads the "o" of "rot", after the 8 characters of "[stamp] ".
  cursor.setPosition(cursor.block().position() + position + 1);
  return cursor.charFormat();
}

TEST(Logger, LinesBreakBeforeTheNextTextNotAfterTheLast) {
  TLogger logger;
  logger.WriteLn(QStringLiteral("eins"));
  EXPECT_EQ(logger.toPlainText(), QStringLiteral("eins"));
  logger.Write(QStringLiteral("zwei"));
  logger.WriteLn(QStringLiteral(" drei"));
  EXPECT_EQ(logger.toPlainText(), QStringLiteral("eins\nzwei drei"));
  EXPECT_EQ(logger.LineCount(), 2);
}

TEST(Logger, KeepsAtMostMaxLinesPlusTheOneBeingWritten) {
  TLogger logger;
  for (int i = 1; i <= 1001; ++i)
    logger.WriteLn(QString::number(i));
  EXPECT_EQ(logger.LineCount(), 1001) << "trimming happens before a write";
  logger.WriteLn(QStringLiteral("1002"));
  EXPECT_EQ(logger.LineCount(), 1001);
  EXPECT_EQ(logger.document()->firstBlock().text(), QStringLiteral("2"));
  EXPECT_EQ(logger.document()->lastBlock().text(), QStringLiteral("1002"));
}

TEST(Logger, WritesEachPieceInItsColourAndWeight) {
  TLogger logger;
  // Each Write uses the colour and weight in effect at that moment, so "rot" comes out red but no
  // longer bold.
  logger.TextColor = LogColorError;
  logger.TextBold = true;
  logger.Write(QStringLiteral("[stamp] "));
  logger.TextBold = false;
  logger.WriteLn(QStringLiteral("rot"));
  logger.TextColor = LogColorInfo;
  logger.WriteLn(QStringLiteral("schwarz"));

  const QTextCharFormat stamp = FormatAt(logger, 0, 0);
  EXPECT_EQ(stamp.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(stamp.fontWeight(), QFont::Bold);
  const QTextCharFormat text = FormatAt(logger, 0, 9);
  EXPECT_EQ(text.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(text.fontWeight(), QFont::Normal);
  EXPECT_EQ(FormatAt(logger, 1, 0).foreground().color(), QColor(0, 0, 0));
}

TEST(Logger, ColoursAreBlueGreenRedValues) {
  TLogger logger;
  // Read as 0xBBGGRR: red 00, green 80, blue FF.
  logger.TextColor = 0x00FF8000;
  logger.WriteLn(QStringLiteral("blau"));
  EXPECT_EQ(FormatAt(logger, 0, 0).foreground().color(), QColor(0x00, 0x80, 0xFF));
}

} // namespace
