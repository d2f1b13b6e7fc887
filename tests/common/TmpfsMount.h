#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A small tmpfs of the test's own, mounted on a temporary folder: the only honest way to run
// out of disk space. Mounting needs root (the CI runs the tests as root); elsewhere Mount fails
// and SkipReason says why, for GTEST_SKIP. The file system goes away with the object, even
// while a test still holds files on it open.
class TTmpfsMount {
public:
  TTmpfsMount() = default;
  TTmpfsMount(const TTmpfsMount &) = delete;
  TTmpfsMount &operator=(const TTmpfsMount &) = delete;
  ~TTmpfsMount() {
    if (FMounted)
      ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
  }

  // Mounts a tmpfs of the given size; false with SkipReason set when that is not possible.
  bool Mount(int kibibytes) {
    if (!FDir.isValid()) {
      FSkipReason = QStringLiteral("no temporary folder for the tmpfs");
      return false;
    }
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", 0,
                options.constData()) != 0) {
      FSkipReason = QStringLiteral("a full disk needs a tmpfs of the test's own, and mounting "
                                   "one was refused (%1); run the tests as root")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    FMounted = true;
    return true;
  }

  const QString &SkipReason() const { return FSkipReason; }
  QString Path() const { return FDir.path(); }
  QString FilePath(const QString &name) const { return FDir.filePath(name); }

  // The bytes still free.
  qint64 Available() const {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(FDir.path()).constData(), &info) != 0)
      return -1;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
  }

  // Writes a filler file until no more than LeaveFree bytes are free; false when that failed.
  bool Fill(qint64 leaveFree = 0) {
    const int fd = ::open(QFile::encodeName(FilePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    const QByteArray block(4096, '\0');
    while (Available() > leaveFree) {
      const auto size =
          static_cast<size_t>(std::min<qint64>(block.size(), Available() - leaveFree));
      if (::write(fd, block.constData(), size) <= 0)
        break;
    }
    ::close(fd);
    return Available() <= leaveFree;
  }

  // The names of the files on the tmpfs, the filler included.
  QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }

private:
  QTemporaryDir FDir;
  bool FMounted = false;
  QString FSkipReason;
};
