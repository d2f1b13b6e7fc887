/*
 * Tests for starting external programs with SplitParameters, ApplicationDirectory,
 * ExecuteApplication and ReadApplicationOutput: how parameters are split, which working directory
 * is used, session and inherited descriptors, which environment variables pass, exit codes,
 * failures to start, time-outs and reaping. The fixture makes a temporary folder with shell
 * scripts that write what they observed into its "out" folder, and the tests read those files
 * back. ChildProcesses finds this process's children by scanning /proc, and TearDown kills them so
 * that each test starts with no children.
 */
#include "platform/ExecApp.h"

#include "common/TestEventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// In the triple-quote case, `"""hi"""` gives `"hi"`: the first quote opens, each doubled `""`
// inside the quotes gives one literal quote, and the last quote closes. Shell characters such as
// $, * and ; stay literal text.
TEST(SplitParameters, SplitsAtBlanksOutsideQuotes) {
  const struct {
    const char *Name;
    const char *Parameters;
    QStringList Arguments;
  } cases[] = {
      {"Empty", "", {}},
      {"OnlyBlanks", "   ", {}},
      {"Plain", "-a b", {QStringLiteral("-a"), QStringLiteral("b")}},
      {"RunsOfBlanks", "  a   b ", {QStringLiteral("a"), QStringLiteral("b")}},
      {"QuotedBlank", "\"a b\" c", {QStringLiteral("a b"), QStringLiteral("c")}},
      {"TripleQuoteIsAQuote",
       "say \"\"\"hi\"\"\"",
       {QStringLiteral("say"), QStringLiteral("\"hi\"")}},
      {"NoShellExpansion",
       "$HOME * `x` ;|&",
       {QStringLiteral("$HOME"), QStringLiteral("*"), QStringLiteral("`x`"),
        QStringLiteral(";|&")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(SplitParameters(QString::fromUtf8(c.Parameters)), c.Arguments);
  }
}

// A path with a folder gives that folder with its trailing slash, a bare name gives an empty
// string, and a non-empty second argument wins over the file's folder.
TEST(ApplicationDirectory, IsTheGivenOneOrTheFilesFolder) {
  EXPECT_EQ(ApplicationDirectory(QStringLiteral("/opt/tools/app"), QString()),
            QStringLiteral("/opt/tools/"));
  EXPECT_EQ(ApplicationDirectory(QStringLiteral("app"), QString()), QString());
  EXPECT_EQ(ApplicationDirectory(QStringLiteral("/opt/tools/app"), QStringLiteral("/tmp")),
            QStringLiteral("/tmp"));
}

// The processes of which this test is the parent, zombies included.
QList<pid_t> ChildProcesses() {
  QList<pid_t> children;
  const QString self = QString::number(::getpid());
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    const pid_t pid = entry.toInt(&isPid);
    if (!isPid)
      continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    // "pid (name) state ppid ...": the name may hold blanks, so split after its ')'.
    const QByteArray line = stat.readAll();
    // Example: "123 (my app.sh) S 456 ..." is cut after the last ')' plus its blank, leaving "S
    // 456 ...". fields[0] is then the state and fields[1] the parent id.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1] == self.toLatin1())
      children << pid;
  }
  return children;
}

class ExecuteApplicationTest : public testing::Test {
protected:
  // "work dir" has a blank in its name, so working directories with blanks get tested too.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("out")));
    ASSERT_TRUE(QDir(FDir.path()).mkpath(QStringLiteral("work dir")));
  }
  // Whatever a test started goes with it, also when the test failed half-way: a sleeper left
  // running would be counted as a child by the tests after it.
  void TearDown() override {
    for (const pid_t child : ChildProcesses())
      ::kill(child, SIGKILL);
    // A killed child stays listed as a zombie until it is reaped, so this polls while events are
    // processed instead of checking once.
    EXPECT_TRUE(ProcessEventsUntil([] { return ChildProcesses().isEmpty(); }))
        << ChildProcesses().size() << " children left";
  }

  QString Path(const QString &name) const { return FDir.filePath(name); }
  QString Out(const QString &name) const { return FDir.filePath(QStringLiteral("out/") + name); }

  // An executable shell script; "$OUT" in the body is the output folder.
  QString Script(const QString &name, const QString &body) const {
    const QString path = Path(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // OUT is assigned in single quotes so that blanks in the temporary path stay in one word.
    file.write(QStringLiteral("#!/bin/sh\nOUT='%1'\n%2\n")
                   .arg(Path(QStringLiteral("out")), body)
                   .toUtf8());
    file.close();
    // The scripts are started directly, so the owner's execute bit is required.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }

  // Writes what the process saw: its working directory, arguments, session and descriptor 200.
  QString ReportingScript() const {
    // The blank in "my app.sh" tests file names with blanks. printf puts each argument on its own
    // line, so an argument with a blank stays on one line.
    return Script(QStringLiteral("my app.sh"),
                  QStringLiteral("pwd > \"$OUT/pwd\"\n"
                                 "printf '%s\\n' \"$@\" > \"$OUT/args\"\n"
                                 "cat /proc/$$/stat > \"$OUT/stat\"\n"
                                 "if [ -e /proc/$$/fd/200 ]; then echo open; else echo closed; fi"
                                 " > \"$OUT/fd200\"\n"
                                 "echo $$ > \"$OUT/pid\""));
  }

  QString Read(const QString &name) const {
    QFile file(Out(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // Only checks that the file exists; use WaitForLine when its content is read.
  bool WaitForOutput(const QString &name) const {
    return ProcessEventsUntil([&] { return QFile::exists(Out(name)); });
  }
  // Waits until the file holds a complete line: the shell creates it before it writes to it.
  bool WaitForLine(const QString &name) const {
    return ProcessEventsUntil([&] { return Read(name).endsWith(QLatin1Char('\n')); });
  }

  QTemporaryDir FDir;
};

// "-x \"two words\" 3" must arrive as three arguments: -x, "two words" and 3, one per line in
// "args".
TEST_F(ExecuteApplicationTest, PassesFileNameWithBlanksAndParametersUnchanged) {
  const auto code = ExecuteApplication(ReportingScript(), QStringLiteral("-x \"two words\" 3"),
                                       QString(), true, NoTimeLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
  EXPECT_EQ(Read(QStringLiteral("args")), QStringLiteral("-x\ntwo words\n3\n"));
}

TEST_F(ExecuteApplicationTest, EmptyParametersGiveNoArguments) {
  ExecuteApplication(ReportingScript(), QString(), QString(), true, NoTimeLimit);
  // With no arguments printf applies its format once with an empty %s, which leaves a lone
  // newline.
  EXPECT_EQ(Read(QStringLiteral("args")), QStringLiteral("\n")) << "printf with no arguments";
}

TEST_F(ExecuteApplicationTest, WorkingDirectoryIsTheFilesFolderUnlessGiven) {
  const QString script = ReportingScript();
  ExecuteApplication(script, QString(), QString(), true, NoTimeLimit);
  // Both sides are compared as canonical paths.
  EXPECT_EQ(Read(QStringLiteral("pwd")).trimmed(), QDir(FDir.path()).canonicalPath());

  ExecuteApplication(script, QString(), Path(QStringLiteral("work dir")), true, NoTimeLimit);
  EXPECT_EQ(Read(QStringLiteral("pwd")).trimmed(),
            QDir(Path(QStringLiteral("work dir"))).canonicalPath());
}

// The current directory becomes the parent of the temporary folder. That makes the relative name
// "<folder>/my app.sh", whose slash keeps it from being searched along PATH the way a bare name
// is.
TEST_F(ExecuteApplicationTest, RelativeFileNameIsFoundFromTheCallersDirectory) {
  ReportingScript();
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QDir(FDir.path()).filePath(QStringLiteral(".."))));
  const QString relative = QDir::current().relativeFilePath(Path(QStringLiteral("my app.sh")));
  ASSERT_TRUE(relative.contains(QLatin1Char('/')));
  EXPECT_NO_THROW(ExecuteApplication(relative, QString(), QString(), true, NoTimeLimit));
  QDir::setCurrent(saved);
  // The working directory is the script's folder, not the caller's directory it was found from.
  EXPECT_EQ(Read(QStringLiteral("pwd")).trimmed(), QDir(FDir.path()).canonicalPath());
}

// Descriptor 200 is made by dup2, which leaves close-on-exec unset. The script reports whether it
// still sees that descriptor.
TEST_F(ExecuteApplicationTest, ChildRunsInItsOwnSessionWithoutOurDescriptors) {
  // A descriptor without close-on-exec, as a serial port might be opened.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 200), 200);
  ::close(fd);
  ExecuteApplication(ReportingScript(), QString(), QString(), true, NoTimeLimit);
  ::close(200);

  EXPECT_EQ(Read(QStringLiteral("fd200")).trimmed(), QStringLiteral("closed"));
  const QString stat = Read(QStringLiteral("stat"));
  const QStringList fields =
      stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
  // After the ')' the fields are state, parent, process group and session, so fields[3] is the
  // session.
  ASSERT_GT(fields.size(), 3);
  // Field 6 of the stat line (the session) equals the process id: it leads its own session.
  EXPECT_EQ(fields[3], Read(QStringLiteral("pid")).trimmed());
}

// The broker's password is ours alone: neither a started program nor a desktop query gets it,
// while the rest of the environment (and a variable whose name only begins the same) passes.
TEST_F(ExecuteApplicationTest, ChildrenGetOurEnvironmentWithoutTheMqttPassword) {
  // The _HINT variable only shares the password's name as a prefix and must still pass, so the
  // filter has to match the whole name.
  ASSERT_EQ(::setenv("KLIMO_ZAZAVER_MQTT_PASSWORD", "Geheim123", 1), 0);
  ASSERT_EQ(::setenv("KLIMO_ZAZAVER_MQTT_PASSWORD_HINT", "kept", 1), 0);
  ASSERT_EQ(::setenv("KZ_TEST_KEPT", "yes", 1), 0);
  ExecuteApplication(Script(QStringLiteral("env.sh"), QStringLiteral("env > \"$OUT/env\"")),
                     QString(), QString(), true, 10000);
  // "env" is a bare name, found along PATH.
  const std::optional<QByteArray> queried = ReadApplicationOutput(QStringLiteral("env"), {}, 10000);
  ::unsetenv("KLIMO_ZAZAVER_MQTT_PASSWORD");
  ::unsetenv("KLIMO_ZAZAVER_MQTT_PASSWORD_HINT");
  ::unsetenv("KZ_TEST_KEPT");

  ASSERT_TRUE(queried.has_value());
  const struct {
    const char *Name;
    QString Environment;
  } children[] = {{"ExecuteApplication", QLatin1Char('\n') + Read(QStringLiteral("env"))},
                  {"ReadApplicationOutput", QLatin1Char('\n') + QString::fromUtf8(*queried)}};
  for (const auto &child : children) {
    SCOPED_TRACE(child.Name);
    EXPECT_FALSE(child.Environment.contains(QStringLiteral("Geheim123")));
    EXPECT_TRUE(child.Environment.contains(QStringLiteral("\nKZ_TEST_KEPT=yes\n")));
    EXPECT_TRUE(
        child.Environment.contains(QStringLiteral("\nKLIMO_ZAZAVER_MQTT_PASSWORD_HINT=kept\n")));
  }
}

// The shell's kill -KILL $$ must give 128 + SIGKILL, which is 137.
TEST_F(ExecuteApplicationTest, ReturnsTheExitCode) {
  const struct {
    const char *Name;
    const char *Body;
    std::uint32_t Code;
  } cases[] = {
      {"Zero", "exit 0", 0},
      {"Three", "exit 3", 3},
      {"Max", "exit 255", 255},
      {"KilledBySignal", "kill -KILL $$", 128 + SIGKILL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const auto code =
        ExecuteApplication(Script(QStringLiteral("exit.sh"), QString::fromUtf8(c.Body)), QString(),
                           QString(), true, 10000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.Code);
  }
}

// Even though the script exits with 7, not waiting gives no exit code.
TEST_F(ExecuteApplicationTest, WithoutWaitReturnsNoExitCode) {
  const auto code = ExecuteApplication(Script(QStringLiteral("exit.sh"), QStringLiteral("exit 7")),
                                       QString(), QString(), false, 0);
  EXPECT_FALSE(code.has_value());
}

// Each case is tried without and with waiting, and both must raise EExecutionFailed with the file
// name as given, even when that name is empty.
TEST_F(ExecuteApplicationTest, FailuresToStartRaiseWithTheFileName) {
  const QString notExecutable = Path(QStringLiteral("plain.txt"));
  {
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has no execute bit, so it cannot be started even though it has a shebang line.
    file.write("#!/bin/sh\n");
  }
  const struct {
    const char *Name;
    QString FileName;
    QString Directory;
  } cases[] = {
      {"Missing", Path(QStringLiteral("gibt es nicht.sh")), QString()},
      {"NotExecutable", notExecutable, QString()},
      {"Folder", Path(QStringLiteral("work dir")), QString()},
      {"MissingWorkingDirectory", ReportingScript(), Path(QStringLiteral("nowhere"))},
      {"BareNameNotOnPath", QStringLiteral("kz-no-such-program-here"), QString()},
      {"Empty", QString(), QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool wait : {false, true}) {
      try {
        ExecuteApplication(c.FileName, QStringLiteral("a b"), c.Directory, wait, 1000);
        ADD_FAILURE() << "no exception";
      } catch (const EExecutionFailed &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Die Anwendung ") + c.FileName +
                                   QStringLiteral(" konnte nicht gestartet werden."));
      }
    }
  }
}

// With time limits of 0 and 50 ms, waiting raises ETimeOut while the program keeps running. exec
// keeps the pid the script wrote, so that pid is the sleeping process.
TEST_F(ExecuteApplicationTest, TimeOutLeavesTheProcessRunning) {
  const QString sleeper =
      Script(QStringLiteral("sleeper.sh"), QStringLiteral("echo $$ > \"$OUT/pid\"\nexec sleep 60"));
  for (const std::uint32_t timeout : {0u, 50u}) {
    SCOPED_TRACE(timeout);
    QFile::remove(Out(QStringLiteral("pid")));
    try {
      ExecuteApplication(sleeper, QString(), QString(), true, timeout);
      ADD_FAILURE() << "no exception";
    } catch (const ETimeOut &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Zeitüberschreitung der Anwendung ") + sleeper +
                                 QStringLiteral("."));
    }
    ASSERT_TRUE(WaitForLine(QStringLiteral("pid")));
    const pid_t pid = Read(QStringLiteral("pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 only tests whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0) << "still running";
    ::kill(pid, SIGKILL);
    // After SIGKILL the pid must leave the child list, so the ended process has to be reaped
    // without anyone waiting for it.
    EXPECT_TRUE(ProcessEventsUntil([pid] { return !ChildProcesses().contains(pid); }))
        << "reaped after it ended";
  }
}

// Five children are started without waiting. Once each has touched its file, all must be reaped,
// with none left as a zombie.
TEST_F(ExecuteApplicationTest, ChildrenNotWaitedForLeaveNoZombies) {
  const QString quick = Script(QStringLiteral("quick.sh"), QStringLiteral("touch \"$OUT/$1\""));
  for (int i = 0; i < 5; ++i)
    ExecuteApplication(quick, QString::number(i), QString(), false, 0);
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(WaitForOutput(QString::number(i)));
  EXPECT_TRUE(ProcessEventsUntil([] { return ChildProcesses().isEmpty(); }))
      << ChildProcesses().size() << " children left";
}

TEST_F(ExecuteApplicationTest, ReadApplicationOutputGivesTheOutputOnlyOfAProgramThatSucceeds) {
  // seq 1 5000 writes 9·2 + 90·3 + 900·4 + 4001·5 = 23893 bytes, which must all arrive in order.
  const QString big = Script(QStringLiteral("big.sh"), QStringLiteral("seq 1 5000"));
  QByteArray numbers;
  for (int i = 1; i <= 5000; ++i)
    numbers += QByteArray::number(i) + '\n';
  struct TCase {
    const char *Name;
    QString Program;
    QStringList Arguments;
    std::optional<QByteArray> Expected;
  };
  // A nonzero exit status gives nullopt even though "half" was printed, so output is only returned
  // when the program succeeds.
  const TCase cases[] = {
      {"BareNameAlongPathWithArguments",
       QStringLiteral("printf"),
       {QStringLiteral("%s|"), QStringLiteral("a b"), QStringLiteral("\"c\"")},
       QByteArray("a b|\"c\"|")},
      {"MoreThanOnePipeFull", big, {}, numbers},
      {"FailingStatus",
       Script(QStringLiteral("fails.sh"), QStringLiteral("echo half; exit 3")),
       {},
       std::nullopt},
      {"KilledBySignal",
       Script(QStringLiteral("killed.sh"), QStringLiteral("kill -9 $$")),
       {},
       std::nullopt},
      {"Missing", Path(QStringLiteral("missing")), {}, std::nullopt},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReadApplicationOutput(c.Program, c.Arguments, 10000), c.Expected);
  }
}

// The time limit is 200 ms, far shorter than the scripts' three-second sleep.
TEST_F(ExecuteApplicationTest, ReadApplicationOutputKillsAProgramThatRunsTooLong) {
  // One writes nothing, one closes its output and goes on running: both are killed at the
  // time-out and reaped, so neither gets to its last command and no child is left. (Their
  // "sleep" outlives them for a moment, as an orphan of the system.)
  const QString silent =
      Script(QStringLiteral("silent.sh"), QStringLiteral("sleep 3 && touch \"$OUT/silent\""));
  const QString closed =
      Script(QStringLiteral("closed.sh"),
             QStringLiteral("echo early\nexec >&-\nsleep 3 && touch \"$OUT/closed\""));
  for (const QString &program : {silent, closed}) {
    SCOPED_TRACE(program.toStdString());
    EXPECT_EQ(ReadApplicationOutput(program, {}, 200), std::nullopt);
    // Checked right away, without polling: the kill and the reaping must be finished before the
    // call returns.
    EXPECT_TRUE(ChildProcesses().isEmpty()) << "killed and reaped before returning";
  }
  EXPECT_FALSE(QFile::exists(Out(QStringLiteral("silent"))));
  EXPECT_FALSE(QFile::exists(Out(QStringLiteral("closed"))));
}

} // namespace
