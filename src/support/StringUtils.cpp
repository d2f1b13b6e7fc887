/*
 * Pads texts into fixed columns, converts between text and Windows-1252 bytes, splits paths at
 * their last slash and escapes invisible control characters. The decoder and the encoder share one
 * 32-entry table for the bytes 0x80 to 0x9F. FromWindows1252 indexes it by byte, and
 * Windows1252Byte searches it for a character, so text that decodes also encodes back to the same
 * bytes. Outside that range the byte and the character code are equal.
 */
#include "support/StringUtils.h"

#include <array>

QString PadColumns(const QStringList &texts, const QList<int> &positions) {
  if (texts.isEmpty() || positions.isEmpty() || texts.size() != positions.size())
    throw StringUtilsErrors::EInvalidParameters();
  QString line;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    // Positions are 1-based. Texts {"ab", "c"} at {1, 5} give start 0, then "ab", then start 4,
    // where two blanks fill the line from 2 to 4, giving "ab  c". A line already at or past the
    // start gets no blanks, and a position of 1 or less never pads.
    const qsizetype start = positions[i] - 1;
    if (line.size() < start)
      line.append(QString(start - line.size(), QLatin1Char(' ')));
    line.append(texts[i]);
  }
  return line;
}

namespace {

// The characters of the bytes 0x80 to 0x9F. The bytes the code page leaves undefined map to the
// control character of the same number.
constexpr std::array<char16_t, 32> HighControlBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of a character, or -1 when the code page has none.
int Windows1252Byte(char16_t c) {
  // Characters below 0x80 and from 0xA0 to 0xFF are their own byte. Everything else, including
  // characters above 0xFF, goes to the table search.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    return c;
  // The matching entry's index is the byte's offset from 0x80, so the entry at index 3 stands for
  // byte 0x83.
  for (std::size_t i = 0; i < HighControlBlock.size(); ++i)
    if (HighControlBlock[i] == c)
      return static_cast<int>(0x80 + i);
  return -1;
}

} // namespace

bool IsWindows1252Char(QChar c) { return Windows1252Byte(c.unicode()) >= 0; }

bool IsWindows1252Text(QStringView text) {
  for (const QChar c : text)
    if (!IsWindows1252Char(c))
      return false;
  return true;
}

QString FromWindows1252(QByteArrayView bytes) {
  // Each byte becomes exactly one character, so the string is sized in advance and written through
  // its data pointer.
  QString text(bytes.size(), Qt::Uninitialized);
  QChar *out = text.data();
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    *out++ = (byte >= 0x80 && byte < 0xA0) ? QChar(HighControlBlock[byte - 0x80]) : QChar(byte);
  }
  return text;
}

QByteArray ToWindows1252(QStringView text) {
  // One byte per character. A throw part way through discards the partly filled array.
  QByteArray bytes(text.size(), Qt::Uninitialized);
  char *out = bytes.data();
  for (const QChar c : text) {
    const int byte = Windows1252Byte(c.unicode());
    if (byte < 0)
      throw StringUtilsErrors::ENotRepresentable();
    *out++ = static_cast<char>(byte);
  }
  return bytes;
}

QString ExtractFilePath(const QString &fileName) {
  // Without a slash, lastIndexOf gives -1, so left(0) is empty here and mid(0) below is the whole
  // name.
  return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileName(const QString &fileName) {
  return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

bool IsInvisibleControl(char16_t c) {
  // Covers C0, DEL and C1, the line and paragraph separators, the bidirectional embeddings,
  // overrides and isolates, and the left-to-right, right-to-left and Arabic letter marks.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

} // namespace

QString VisibleControlCharacters(QStringView text) {
  QString shown;
  // Enough only when nothing is escaped; every escape writes several characters for one.
  shown.reserve(text.size());
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (!IsInvisibleControl(c)) {
      shown.append(ch);
      continue;
    }
    switch (c) {
    case u'\n': shown.append(QLatin1String("\\n")); break;
    case u'\r': shown.append(QLatin1String("\\r")); break;
    case u'\t': shown.append(QLatin1String("\\t")); break;
    default:
      if (c <= 0xFF)
        shown.append(QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0')));
      else
        shown.append(QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')));
    }
  }
  return shown;
}
