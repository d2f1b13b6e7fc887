#pragma once

#include "support/Exceptions.h"

#include <QString>
#include <QStringList>

// Separator of the directories in PATH.
inline constexpr QChar PathListSeparator = QLatin1Char(':');
// Separator of the parts of one path.
inline constexpr QChar PathDelimiter = QLatin1Char('/');

// The directories of a PATH value in their order: split at the separator, empty pieces
// dropped, nothing trimmed (a directory name may begin or end with a blank).
QStringList SplitPathList(const QString &value);

// The directories of the environment variable PATH as they were at the last Refresh.
class TPaths {
public:
  TPaths() { Refresh(); }

  // Reads PATH again; a missing variable gives an empty list.
  void Refresh();
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EInvalidIndex outside 0 to Count - 1.
  const QString &Items(int index) const;
  const QString &operator[](int index) const { return Items(index); }

private:
  QStringList FItems;
};

// The process-wide list, made on first use. Main thread only.
TPaths &Paths();
