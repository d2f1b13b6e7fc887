/*
 * Splits PATH into directories and keeps the list in one static that is made on first use.
 */
#include "support/Path.h"

#include <QFile>
#include <QtGlobal>

QStringList SplitPathList(const QString &value) {
  // SkipEmptyParts drops the empty pieces left by "::" or by a separator at either end.
  return value.split(PathListSeparator, Qt::SkipEmptyParts);
}

void TPaths::Refresh() { FItems = SplitPathList(QFile::decodeName(qgetenv("PATH"))); }

const QString &TPaths::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EInvalidIndex();
  return FItems[index];
}

TPaths &Paths() {
  static TPaths paths;
  return paths;
}
