#include "events/ProgramStart.h"

#include "common/EventTestData.h"
#include "events/EventEvaluator.h"
#include "events/StartConfirmations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ResolvedProgramTest, OnlyRelativePathsAreTakenFromTheFolder) {
  const struct {
    const char *Application;
    const char *Folder;
    const char *Resolved;
  } cases[] = {
      {"tools/melden.sh", "/home/anna/regeln", "/home/anna/regeln/tools/melden.sh"},
      {"./melden.sh", "/home/anna/regeln", "/home/anna/regeln/./melden.sh"},
      {"../bin/melden", "/home/anna/regeln", "/home/anna/regeln/../bin/melden"},
      {"tools/melden.sh", "/", "/tools/melden.sh"},
      // Looked up along PATH by the evaluation, as before.
      {"notify-send", "/home/anna/regeln", "notify-send"},
      {"/usr/bin/true", "/home/anna/regeln", "/usr/bin/true"},
      // A list of no file has no folder: the path stays as written.
      {"tools/melden.sh", "", "tools/melden.sh"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Application);
    EXPECT_EQ(ResolvedProgram(QString::fromUtf8(c.Application), QString::fromUtf8(c.Folder)),
              QString::fromUtf8(c.Resolved));
  }
}

// Names and programs from a file may carry markup, line breaks, escape sequences and quotes: the
// line shows each of them as written, on one line, and where a text ends cannot be faked.
TEST(ProgramStartLineTest, EveryTextShowsOnOneLineAsWritten) {
  const struct {
    const char *Case;
    QString Name;
    QString Application;
    QString Parameters;
    QString Line;
  } cases[] = {
      {"plain", QStringLiteral("Alarm"), QStringLiteral("/usr/bin/notify-send"),
       QStringLiteral("-u critical \"Zu warm\""),
       QStringLiteral("\"Alarm\": \"/usr/bin/notify-send\" mit den Parametern \"-u\" "
                      "\"critical\" \"Zu warm\"")},
      {"no parameters", QStringLiteral("Tür"), QStringLiteral("logger"), QString(),
       QStringLiteral("\"Tür\": \"logger\" (ohne Parameter)")},
      {"blanks only are no parameters", QStringLiteral("Tür"), QStringLiteral("logger"),
       QStringLiteral("   "), QStringLiteral("\"Tür\": \"logger\" (ohne Parameter)")},
      {"markup", QStringLiteral("<b>Licht</b><!--"), QStringLiteral("/bin/sh"),
       QStringLiteral("-c \"touch /tmp/x\""),
       QStringLiteral("\"<b>Licht</b><!--\": \"/bin/sh\" mit den Parametern \"-c\" "
                      "\"touch /tmp/x\"")},
      {"link", QStringLiteral("--><a href='file:///etc/passwd'>Warm</a>"),
       QStringLiteral("/usr/bin/true"), QStringLiteral("Es ist warm"),
       QStringLiteral("\"--><a href='file:///etc/passwd'>Warm</a>\": \"/usr/bin/true\" mit den "
                      "Parametern \"Es\" \"ist\" \"warm\"")},
      {"line breaks", QStringLiteral("Zeile\nZeile\r\n"), QStringLiteral("/bin/true"), QString(),
       QStringLiteral("\"Zeile\\nZeile\\r\\n\": \"/bin/true\" (ohne Parameter)")},
      {"escape sequence and DEL", QStringLiteral("\x1b[31mRot\x7f"), QStringLiteral("/bin/true"),
       QString(), QStringLiteral("\"\\x1b[31mRot\\x7f\": \"/bin/true\" (ohne Parameter)")},
      {"a quote cannot end the name early", QStringLiteral("A\": \"/bin/true"),
       QStringLiteral("/bin/sh"), QString(),
       QStringLiteral("\"A\\\": \\\"/bin/true\": \"/bin/sh\" (ohne Parameter)")},
      {"a backslash is not an escape", QStringLiteral("C:\\neu"), QStringLiteral("/bin/true"),
       QString(), QStringLiteral("\"C:\\\\neu\": \"/bin/true\" (ohne Parameter)")},
      {"a program that pretends parameters", QStringLiteral("Warm"),
       QStringLiteral("/bin/sh mit den Parametern \"x\""), QString(),
       QStringLiteral("\"Warm\": \"/bin/sh mit den Parametern \\\"x\\\"\" (ohne Parameter)")},
      {"three quotes are one literal quote", QStringLiteral("Zitat"), QStringLiteral("/bin/echo"),
       QStringLiteral("\"er sagte \"\"\"hallo\"\"\"\""),
       QStringLiteral("\"Zitat\": \"/bin/echo\" mit den Parametern \"er sagte \\\"hallo\\\"\"")},
      {"tabs and line breaks split parameters", QStringLiteral("Teilen"),
       QStringLiteral("/bin/echo"), QStringLiteral("a\tb\nc"),
       QStringLiteral("\"Teilen\": \"/bin/echo\" mit den Parametern \"a\" \"b\" \"c\"")},
      {"a parameter that starts with a dash stays one", QStringLiteral("Strich"),
       QStringLiteral("/usr/bin/xdg-open"), QStringLiteral("\"--help me\""),
       QStringLiteral("\"Strich\": \"/usr/bin/xdg-open\" mit den Parametern \"--help me\"")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Case);
    TEvents events;
    TEvent &event = AddEvent(events, {mqTemperature,
                                      c.Name,
                                      0.0,
                                      etAbove,
                                      {eaStartApplication},
                                      oaSwitchOn,
                                      c.Application,
                                      c.Parameters});
    EXPECT_EQ(ProgramStartLine(event, QStringLiteral("/regeln")), c.Line);
  }
}

TEST(ProgramStartLineTest, EightyLineBreaksStayOnOneLine) {
  TEvents events;
  TEvent &event =
      AddEvent(events, {mqTemperature, QStringLiteral("A") + QString(80, QLatin1Char('\n')) +
                                           QStringLiteral("B")});
  const QString line = ProgramStartLine(event, QString());
  EXPECT_FALSE(line.contains(QLatin1Char('\n')));
  EXPECT_EQ(line.count(QStringLiteral("\\n")), 80);
}

// A file whose rules start programs by relative paths, in a folder of its own.
class RelativeProgramTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QString WriteRules(const QString &folder, const QString &application) {
    EXPECT_TRUE(QDir().mkpath(Dir.filePath(folder)));
    TEvents events;
    AddEvent(events, {mqTemperature,
                      QStringLiteral("Melden"),
                      20.0,
                      etAbove,
                      {eaStartApplication},
                      oaSwitchOn,
                      application,
                      QStringLiteral("--laut")});
    QString fileName = Dir.filePath(folder + QStringLiteral("/regeln.kme"));
    WriteEventFile(fileName, events);
    return fileName;
  }
  // The file read as klimoctl watch reads it; returns what it says about the starts.
  QString ReadAndAccept(const QString &fileName, TEvents &events) {
    QByteArray image;
    EXPECT_EQ(ReadEventFile(fileName, events, &image), efOk);
    return AcceptConfirmedStarts(events, image, fileName, false, Confirmations);
  }
  void Confirm(const QString &fileName) {
    TEvents events;
    QByteArray image;
    ASSERT_EQ(ReadEventFile(fileName, events, &image), efOk);
    Confirmations.Confirm(StartConfirmationSubject(image, events));
  }

  QTemporaryDir Dir;
  TStartConfirmations Confirmations{Dir.filePath(QStringLiteral("bestaetigt.conf"))};
};

TEST_F(RelativeProgramTest, TheProgramIsTakenFromTheFilesFolderWhereverTheReaderRuns) {
  const QString fileName = WriteRules(QStringLiteral("a"), QStringLiteral("tools/melden.sh"));
  const QString folder = QFileInfo(fileName).absolutePath();
  TEvents events;
  ReadAndAccept(fileName, events);
  EXPECT_EQ(events.ProgramFolder(), folder);
  EXPECT_EQ(StartsQuestion(fileName, events).Starts,
            QStringList{QStringLiteral("\"Melden\": \"") + folder +
                        QStringLiteral("/tools/melden.sh\" mit den Parametern \"--laut\"")});

  // The evaluation starts the resolved path, not one below the current folder.
  AcceptStarts(events);
  struct : TEventEvaluatorHost {
    void Log(TColor, const QString &) override {}
    void Beep() override {}
    void WaitForPoll() override {}
    void SetOutput(bool) override {}
    void SendOutput() override {}
  } host;
  QStringList started;
  TEventEvaluator evaluator(events, host, [&](const QString &fileName, const QString &parameters) {
    started << fileName + QLatin1Char(' ') + parameters;
  });
  evaluator.ExecuteEventActions(events[0]);
  EXPECT_EQ(started, QStringList{folder + QStringLiteral("/tools/melden.sh --laut")});
}

TEST_F(RelativeProgramTest, AConfirmationCoversTheFolderOnlyWhereAProgramIsRelative) {
  const struct {
    const char *Case;
    const char *Application;
    bool ConfirmedElsewhere;
  } cases[] = {
      // The same bytes in another folder start another program: asked about anew.
      {"relative", "tools/melden.sh", false},
      // Absolute paths and PATH names start the same program from anywhere.
      {"absolute", "/usr/bin/logger", true},
      {"bare name", "logger", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Case);
    QFile::remove(Confirmations.SettingsFile());
    const QString application = QString::fromUtf8(c.Application);
    const QString original = WriteRules(QStringLiteral("original"), application);
    const QString copy = WriteRules(QStringLiteral("kopie"), application);
    Confirm(original);

    TEvents here;
    EXPECT_EQ(ReadAndAccept(original, here), QString());
    EXPECT_FALSE(here[0].HasSuspendedStart());
    TEvents elsewhere;
    const QString notice = ReadAndAccept(copy, elsewhere);
    EXPECT_EQ(notice.isEmpty(), c.ConfirmedElsewhere) << notice.toStdString();
    EXPECT_EQ(elsewhere[0].HasSuspendedStart(), !c.ConfirmedElsewhere);
  }
}

TEST_F(RelativeProgramTest, WithoutRelativeProgramsTheSubjectIsTheContentItself) {
  // Confirmations made before relative paths counted stay valid.
  TEvents events;
  AddEvent(events, {mqTemperature,
                    QStringLiteral("Melden"),
                    20.0,
                    etAbove,
                    {eaStartApplication},
                    oaSwitchOn,
                    QStringLiteral("/usr/bin/logger")});
  // A relative path of a rule that starts nothing does not count either.
  AddEvent(events, {mqTemperature,
                    QStringLiteral("Still"),
                    20.0,
                    etAbove,
                    {eaMessage},
                    oaSwitchOn,
                    QStringLiteral("tools/x")});
  events.SetProgramFolder(QStringLiteral("/regeln"));
  const QByteArray image = BuildEventFile(events);
  EXPECT_EQ(StartConfirmationSubject(image, events), image);
}

} // namespace
