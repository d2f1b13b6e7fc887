#pragma once

// klimoctl as a child process of a test: start it, read its output while it runs, and collect
// what it left behind.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// What one klimoctl run left behind.
struct TKlimoctlRun {
  int ExitCode = -1;
  QStringList Out; // the lines of standard output
  QString Err;
};

// Starts klimoctl with the arguments in the environment given (gtest assertions: call it from
// a function that returns void).
inline void StartKlimoctl(QProcess &process, const QStringList &args,
                          const QProcessEnvironment &environment) {
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(KLIMOCTL_PATH), args);
  ASSERT_TRUE(process.waitForStarted());
}

// Waits for a started klimoctl to end, a minute at most.
inline TKlimoctlRun FinishKlimoctl(QProcess &process) {
  TKlimoctlRun run;
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "klimoctl crashed";
  run.ExitCode = process.exitCode();
  run.Out = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  run.Err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// Reads standard output until it holds the text (30 s at most); what was read stays in output.
inline bool ReadUntil(QProcess &process, QByteArray &output, const QString &text) {
  QDeadlineTimer deadline(30000);
  while (!QString::fromUtf8(output).contains(text)) {
    if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
      return false;
    process.waitForReadyRead(100);
    output += process.readAllStandardOutput();
  }
  return true;
}

// The log texts of watch's lines, without their time stamps.
inline QStringList LogTexts(const QByteArray &output) {
  QStringList texts;
  for (const QString &line : QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts))
    texts << line.mid(22);
  return texts;
}
