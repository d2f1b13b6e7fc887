#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum class THistoryFormat { Csv, Json, Text };

// klimoctl history FILE [--from T] [--to T] [--format csv|json|text].
struct THistoryArguments {
  QString File;
  std::optional<std::int64_t> From; // UTC milliseconds, included
  std::optional<std::int64_t> To;   // UTC milliseconds, excluded
  THistoryFormat Format = THistoryFormat::Csv;
};

struct TParsedHistoryArguments {
  THistoryArguments Arguments;
  QString Error; // one German line; empty when the arguments are fine

  bool Ok() const { return Error.isEmpty(); }
};

// Options take their value as the next argument or after "=", each at most once; the times are
// ISO 8601 (ParseRecordingTime).
TParsedHistoryArguments ParseHistoryArguments(const QStringList &args);
