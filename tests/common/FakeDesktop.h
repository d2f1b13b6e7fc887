#pragma once

#include "common/TestEventLoop.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// A private desktop for the time of a test: its own data and configuration folders, where desktop
// entries of programs that only record their arguments stand in for the browser and the e-mail
// program. The user's desktop, and whatever the machine has installed, stay out of sight; the
// environment is restored at the end.
class TFakeDesktop {
public:
  TFakeDesktop() {
    EXPECT_TRUE(FDir.isValid());
    for (const char *name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
          "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
          "DBUS_SESSION_BUS_ADDRESS", "BROWSER", "DISPLAY"}) {
      const char *value = std::getenv(name);
      FSaved[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
    for (const char *folder : {"data/applications", "config", "sysdata", "sysconfig", "bin"})
      EXPECT_TRUE(QDir(FDir.path()).mkpath(QString::fromUtf8(folder)));
    SetFolder("XDG_DATA_HOME", "data");
    SetFolder("XDG_CONFIG_HOME", "config");
    SetFolder("XDG_DATA_DIRS", "sysdata");
    SetFolder("XDG_CONFIG_DIRS", "sysconfig");
    setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
    // xdg-open hands URLs to the desktop's handlers only with a display; nothing connects to it.
    setenv("DISPLAY", ":kz-fake-desktop", 1);
  }
  ~TFakeDesktop() {
    for (const auto &[name, value] : FSaved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  TFakeDesktop(const TFakeDesktop &) = delete;
  TFakeDesktop &operator=(const TFakeDesktop &) = delete;

  QString Path(const QString &relative) const { return FDir.filePath(relative); }

  // A program bin/NAME that writes its arguments, one per line, to bin/NAME.out (renamed into
  // place when complete, so a reader never sees half of it).
  QString Recorder(const QString &name) {
    const QString program = Path(QStringLiteral("bin/") + name);
    QFile file(program);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
  }
  void DesktopEntry(const QString &id, const QString &exec) {
    QFile file(Path(QStringLiteral("data/applications/") + id));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Test\nExec=" + exec.toUtf8() + "\n");
  }
  void Associate(const QString &mimeType, const QString &id) {
    QFile file(Path(QStringLiteral("config/mimeapps.list")));
    EXPECT_TRUE(file.open(QIODevice::Append));
    if (file.size() == 0)
      file.write("[Default Applications]\n");
    file.write((mimeType + QLatin1Char('=') + id + QLatin1Char('\n')).toUtf8());
  }
  // The desktop answers its queries (xdg-mime) only after the given seconds, as a desktop busy
  // starting up or a slow home folder does: bin/xdg-mime waits, then asks the real one.
  void SlowQueries(int seconds) {
    const QString program = Path(QStringLiteral("bin/xdg-mime"));
    QFile file(program);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nsleep " + QByteArray::number(seconds) +
               "\nexec /usr/bin/xdg-mime \"$@\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!FSaved.count("PATH")) {
      const char *path = std::getenv("PATH");
      FSaved["PATH"] = path ? std::optional<std::string>(path) : std::nullopt;
    }
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (Path(QStringLiteral("bin")).toStdString() + ":" + path).c_str(), 1);
  }
  // The browser: bin/browser, the handler of HTML files.
  void InstallBrowser(const QString &execArguments = QStringLiteral(" %u")) {
    const QString program = Recorder(QStringLiteral("browser"));
    DesktopEntry(QStringLiteral("kz-browser.desktop"), program + execArguments);
    Associate(QStringLiteral("text/html"), QStringLiteral("kz-browser.desktop"));
  }
  // The e-mail program: bin/mailer, the handler of mailto: URLs.
  void InstallMailer() {
    const QString program = Recorder(QStringLiteral("mailer"));
    DesktopEntry(QStringLiteral("kz-mailer.desktop"), program + QStringLiteral(" %u"));
    Associate(QStringLiteral("x-scheme-handler/mailto"), QStringLiteral("kz-mailer.desktop"));
  }
  // The arguments a recorder was started with, once it has run (nullopt if it never ran within
  // the limit).
  std::optional<QStringList>
  Recorded(const QString &name, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    QFile file(Path(QStringLiteral("bin/") + name + QStringLiteral(".out")));
    if (!ProcessEventsUntil([&] { return file.exists(); }, limit) ||
        !file.open(QIODevice::ReadOnly))
      return std::nullopt;
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

private:
  void SetFolder(const char *name, const char *folder) {
    setenv(name, Path(QString::fromUtf8(folder)).toUtf8().constData(), 1);
  }

  QTemporaryDir FDir;
  std::map<std::string, std::optional<std::string>> FSaved;
};
