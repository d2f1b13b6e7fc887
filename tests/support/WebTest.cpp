#include "support/Web.h"

#include "common/TestEventLoop.h"
#include "support/ExecApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

TEST(EncodeURLText, KeepsOnlyTheSafeCharactersAndEncodesEveryUtf8Byte) {
  const struct {
    const char *Name;
    const char *Text;
    const char *Encoded;
  } cases[] = {
      {"BlanksAndDot", "Klimo Zazaver 1.1", "Klimo%20Zazaver%201.1"},
      {"UnderscoreAndTilde", "a_b~c", "a%5Fb%7Ec"},
      {"SafeCharacters", "AZaz09-.@", "AZaz09-.@"},
      {"QueryCharacters", "a&b?c=d%e+f", "a%26b%3Fc%3Dd%25e%2Bf"},
      {"Umlaut", "Lärm", "L%C3%A4rm"},
      {"Degree", "°C", "%C2%B0C"},
      {"LineBreak", "a\r\nb", "a%0D%0Ab"},
      {"Empty", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EncodeURLText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Encoded));
  }
}

TEST(MailtoURL, AppendsTheGivenPartsInTheOrderCcBccSubjectBody) {
  const struct {
    const char *Name;
    const char *To, *CC, *BCC, *Subject, *Body;
    const char *URL;
  } cases[] = {
      {"OnlyRecipient", "a@b.example", "", "", "", "", "mailto:a@b.example"},
      {"OnlySubject", "a@b.example", "", "", "Klimo Zazaver 1.1", "",
       "mailto:a@b.example?Subject=Klimo%20Zazaver%201.1"},
      {"SubjectAndBody", "a@b.example", "", "", "Hallo", "Text",
       "mailto:a@b.example?Subject=Hallo&Body=Text"},
      {"All", "a@b.example", "c@d.example", "e@f.example", "S", "B",
       "mailto:a@b.example?CC=c@d.example&BCC=e@f.example&Subject=S&Body=B"},
      {"OnlyBcc", "a@b.example", "", "e@f.example", "", "", "mailto:a@b.example?BCC=e@f.example"},
      {"RecipientEncoded", "a b@c.example", "", "", "", "", "mailto:a%20b@c.example"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MailtoURL(QString::fromUtf8(c.To), QString::fromUtf8(c.CC), QString::fromUtf8(c.BCC),
                        QString::fromUtf8(c.Subject), QString::fromUtf8(c.Body)),
              QString::fromUtf8(c.URL));
  }
}

TEST(QuoteParameters, SurvivesTheLaunchersSplitting) {
  const QStringList arguments = {QStringLiteral("https://x.example/a b"), QStringLiteral("\"q\""),
                                 QStringLiteral("say \"\"\" it"), QStringLiteral("$HOME;*")};
  EXPECT_EQ(SplitParameters(QuoteParameters(arguments)), arguments);
}

// A private desktop: its own data and configuration folders with desktop entries whose programs
// record their arguments, so the tests see exactly what would be opened and never touch the
// user's desktop.
class WebLaunchTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    for (const char *name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
          "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
          "DBUS_SESSION_BUS_ADDRESS", "BROWSER", "DISPLAY"}) {
      const char *value = std::getenv(name);
      Saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
    for (const char *folder : {"data/applications", "config", "sysdata", "sysconfig", "bin"})
      ASSERT_TRUE(QDir(Dir.path()).mkpath(QString::fromUtf8(folder)));
    Set("XDG_DATA_HOME", "data");
    Set("XDG_CONFIG_HOME", "config");
    Set("XDG_DATA_DIRS", "sysdata");
    Set("XDG_CONFIG_DIRS", "sysconfig");
    setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
    // xdg-open hands URLs to the desktop's handlers only with a display; nothing connects to it.
    setenv("DISPLAY", ":kz-web-test", 1);
  }
  void TearDown() override {
    for (const auto &[name, value] : Saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void Set(const char *name, const char *folder) {
    setenv(name, Dir.filePath(QString::fromUtf8(folder)).toUtf8().constData(), 1);
  }
  // A program that writes its arguments, one per line, to bin/NAME.out (renamed into place when
  // complete, so a reader never sees half of it).
  QString Recorder(const QString &name) {
    const QString program = Dir.filePath(QStringLiteral("bin/") + name);
    QFile file(program);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
  }
  void DesktopEntry(const QString &id, const QString &exec) {
    QFile file(Dir.filePath(QStringLiteral("data/applications/") + id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Test\nExec=" + exec.toUtf8() + "\n");
  }
  void Associate(const QString &mimeType, const QString &id) {
    QFile file(Dir.filePath(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(file.open(QIODevice::Append));
    if (file.size() == 0)
      file.write("[Default Applications]\n");
    file.write((mimeType + QLatin1Char('=') + id + QLatin1Char('\n')).toUtf8());
  }
  // The recorded arguments of a program, once it has run.
  std::optional<QStringList> Recorded(const QString &name) {
    QFile file(Dir.filePath(QStringLiteral("bin/") + name + QStringLiteral(".out")));
    if (!ProcessEventsUntil([&] { return file.exists(); }, std::chrono::seconds(30)) ||
        !file.open(QIODevice::ReadOnly))
      return std::nullopt;
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  void InstallBrowser(const QString &execArguments) {
    const QString program = Recorder(QStringLiteral("browser"));
    DesktopEntry(QStringLiteral("kz-browser.desktop"), program + execArguments);
    Associate(QStringLiteral("text/html"), QStringLiteral("kz-browser.desktop"));
  }
  void InstallMailer() {
    const QString program = Recorder(QStringLiteral("mailer"));
    DesktopEntry(QStringLiteral("kz-mailer.desktop"), program + QStringLiteral(" %u"));
    Associate(QStringLiteral("x-scheme-handler/mailto"), QStringLiteral("kz-mailer.desktop"));
  }

  QTemporaryDir Dir;
  std::map<std::string, std::optional<std::string>> Saved;
};

TEST_F(WebLaunchTest, TheBrowserOfHtmlFilesGetsTheUrlInPlaceOfItsFieldCode) {
  InstallBrowser(QStringLiteral(" --new-window %u --class=%c"));
  EXPECT_EQ(FindAssociatedExecutable(QStringLiteral("htm")),
            Dir.filePath(QStringLiteral("bin/browser")));

  LaunchURL(QStringLiteral("https://www.klimobox.example/a b?x=\"1\""));

  EXPECT_EQ(Recorded(QStringLiteral("browser")),
            (QStringList{QStringLiteral("--new-window"),
                         QStringLiteral("https://www.klimobox.example/a b?x=\"1\""),
                         QStringLiteral("--class=")}));
}

TEST_F(WebLaunchTest, ABrowserEntryWithoutFieldCodeGetsTheUrlAppended) {
  InstallBrowser(QStringLiteral(" \"--profile=a b\""));
  LaunchURL(QStringLiteral("https://www.klimobox.example/"));
  EXPECT_EQ(Recorded(QStringLiteral("browser")),
            (QStringList{QStringLiteral("--profile=a b"),
                         QStringLiteral("https://www.klimobox.example/")}));
}

TEST_F(WebLaunchTest, WithoutAUsableBrowserNoBrowserIsFound) {
  EXPECT_THROW(LaunchURL(QStringLiteral("https://www.klimobox.example/")), ENoBrowserFound);
  EXPECT_THROW(FindAssociatedExecutable(QStringLiteral("htm")), EAssociatedExecutableNotFound);

  // Registered, but its program is gone.
  DesktopEntry(QStringLiteral("kz-gone.desktop"), Dir.filePath(QStringLiteral("bin/gone")) + " %u");
  Associate(QStringLiteral("text/html"), QStringLiteral("kz-gone.desktop"));
  EXPECT_THROW(LaunchURL(QStringLiteral("https://www.klimobox.example/")), ENoBrowserFound);
  try {
    FindAssociatedExecutable(QStringLiteral("htm"));
    ADD_FAILURE() << "no exception";
  } catch (const EAssociatedExecutableNotFound &error) {
    EXPECT_EQ(
        error.Message(),
        QStringLiteral("Anwendung für Dateien mit der Endung .htm konnte nicht ermittelt werden."));
  }
}

TEST_F(WebLaunchTest, TheMailProgramGetsTheMailtoUrl) {
  InstallMailer();
  LaunchEmail(QStringLiteral("support@klimobox.example"), QString(), QString(),
              QStringLiteral("Klimo Zazaver 1.1"), QStringLiteral("Grüße"));
  EXPECT_EQ(Recorded(QStringLiteral("mailer")),
            (QStringList{QStringLiteral("mailto:support@klimobox.example?Subject=Klimo%20Zazaver%"
                                        "201.1&Body=Gr%C3%BC%C3%9Fe")}));
}

TEST_F(WebLaunchTest, AnEmptyRecipientIsReportedOnlyWhenAMailProgramExists) {
  try {
    LaunchEmail(QString(), QString(), QString(), QStringLiteral("S"), QString());
    ADD_FAILURE() << "no exception";
  } catch (const ENoEmailClientFound &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Es wurde kein Email-Client gefunden."));
  }
  InstallMailer();
  try {
    LaunchEmail(QString(), QString(), QString(), QStringLiteral("S"), QString());
    ADD_FAILURE() << "no exception";
  } catch (const ENoToAdressSpecified &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Es wurde keine Email-Adresse angegeben."));
  }
}

} // namespace
