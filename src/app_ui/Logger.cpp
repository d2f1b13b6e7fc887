/*
 * Appends text to the end of the log in the current colour and weight, first dropping the oldest
 * lines beyond MaxLines; WriteLn leaves its line break owed for the next Write.
 */
#include "app_ui/Logger.h"

#include "support_ui/QtColor.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

TLogger::TLogger(QWidget *parent) : QTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TextColor = LogColorInfo;
}

// An empty document still holds one block, so it counts as zero lines.
int TLogger::LineCount() const { return document()->isEmpty() ? 0 : document()->blockCount(); }

void TLogger::Write(const QString &text) {
  QString piece = text;
  if (FLineBreakPending) {
    piece.prepend(QLatin1Char('\n'));
    FLineBreakPending = false;
  }
  // Trimming and inserting repaint once, when updates come back on.
  setUpdatesEnabled(false);
  QTextDocument *doc = document();
  if (MaxLines > 0) {
    while (doc->blockCount() > MaxLines) {
      QTextCursor first(doc->firstBlock());
      // The selection runs to the next block's start, so the first line goes together with its
      // line break.
      first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
      first.removeSelectedText();
    }
  }
  QTextCharFormat format;
  format.setForeground(ToQColor(TextColor));
  format.setFontWeight(TextBold ? QFont::Bold : QFont::Normal);
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  end.insertText(piece, format);
  setTextCursor(end);
  ensureCursorVisible();
  setUpdatesEnabled(true);
}

void TLogger::WriteLn(const QString &text) {
  Write(text);
  FLineBreakPending = true;
}
