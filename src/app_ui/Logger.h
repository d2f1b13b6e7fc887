#pragma once

#include "support/LogColor.h"

#include <QTextEdit>

// The message log: a read-only rich-text view that writes each piece in a colour and style,
// follows the newest line and keeps at most MaxLines lines. It lives only in memory.
class TLogger : public QTextEdit {
  Q_OBJECT
public:
  explicit TLogger(QWidget *parent = nullptr);

  int MaxLines = 1000; // 0 or less: no bound
  TColor TextColor = LogColorInfo;
  bool TextBold = false;

  // Appends text in TextColor and the bold state. The line break owed by WriteLn comes first.
  void Write(const QString &text);
  // Write, then owe a line break to the next text, so the log never ends with an empty line.
  void WriteLn(const QString &text);
  // The number of lines held.
  int LineCount() const;

private:
  bool FLineBreakPending = false;
};
