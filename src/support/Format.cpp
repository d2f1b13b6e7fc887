/*
 * Formats numbers with the locale's signs by writing the value with 17 significant digits and
 * rounding that decimal string half away from zero, so the result does not depend on Qt's
 * rounding. FormatTime turns a day fraction into hours, minutes and seconds, separated by the
 * character that the locale's short time format puts after its hours.
 */
#include "support/Format.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Rounds a decimal digit string (no sign, no point) whose last `cut` digits are to be dropped,
// half away from zero. Returns the kept digits, possibly one longer after a carry.
std::string RoundDigits(std::string digits, std::size_t keep) {
  // Asking for more digits than there are pads them with zeros: "12" kept to 4 gives "1200".
  if (keep >= digits.size())
    return digits + std::string(keep - digits.size(), '0');
  // Only the first dropped digit decides: "12349" kept to 3 gives "123".
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (up) {
    int i = static_cast<int>(keep) - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i)] = '0';
      } else {
        ++digits[static_cast<std::size_t>(i)];
        break;
      }
    }
    // A carry through every digit adds a leading one: "9996" kept to 3 gives "1000".
    if (i < 0)
      digits.insert(digits.begin(), '1');
  }
  return digits;
}

} // namespace

QString FormatFloat(int decimals, double value, const QLocale &locale) {
  if (std::isnan(value))
    return QStringLiteral("NAN");
  if (std::isinf(value))
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

  // 17 significant digits in scientific form: d.dddddddddddddddde±x.
  char buffer[64];
  // The magnitude alone is formatted; the sign is added at the end.
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific, 16);
  const std::string text(buffer, res.ptr);
  const auto ePos = text.find('e');
  std::string mantissa = text.substr(0, ePos);
  mantissa.erase(1, 1); // drop the point: 17 digits
  const int exponent = std::stoi(text.substr(ePos + 1));

  // Digits as an integer scaled by 10^(16 - exponent); we need (exponent + 1) integer digits.
  std::string integerAndFraction;
  std::size_t integerDigits;
  if (exponent >= 0) {
    integerAndFraction = mantissa;
    integerDigits = static_cast<std::size_t>(exponent) + 1;
  } else {
    // Leading zeros put the units digit first: 0.00123 has exponent -3, so "000" goes before its
    // digits, the integer part is "0" and the fraction starts "00123".
    integerAndFraction = std::string(static_cast<std::size_t>(-exponent), '0') + mantissa;
    integerDigits = 1;
  }
  std::string rounded =
      RoundDigits(integerAndFraction, integerDigits + static_cast<std::size_t>(decimals));
  // A carry may have added one integer digit.
  const std::size_t intLen = rounded.size() - static_cast<std::size_t>(decimals);
  std::string intPart = rounded.substr(0, intLen);
  const std::string fracPart = rounded.substr(intLen);
  const auto firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);

  // A value that rounds to all zeros loses its sign: -0.001 with 2 decimals gives "0.00", not
  // "-0.00".
  const bool isZero = rounded.find_first_not_of('0') == std::string::npos;
  QString result;
  if (value < 0 && !isZero)
    result += locale.negativeSign();
  result += QString::fromLatin1(intPart.c_str());
  if (decimals > 0) {
    result += locale.decimalPoint();
    result += QString::fromLatin1(fracPart.c_str());
  }
  return result;
}

QString FormatFloat(const QString &pattern, double value, const QLocale &locale) {
  const auto point = pattern.indexOf(QLatin1Char('.'));
  // Only the digits after the point count: "0.00" gives 2 decimals, a pattern without a point
  // gives 0.
  const int decimals = point < 0 ? 0 : static_cast<int>(pattern.size() - point - 1);
  return FormatFloat(decimals, value, locale);
}

QString TimeSeparator(const QLocale &locale) {
  const QString format = locale.timeFormat(QLocale::ShortFormat);
  const auto h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
  if (h >= 0) {
    // The first character after the run of h's is the separator: "HH:mm" gives ":" and "h.mm"
    // gives "."; a letter there, or no hour at all, falls back to ":".
    for (auto i = h; i < format.size(); ++i) {
      const QChar c = format.at(i);
      if (c.toLower() != QLatin1Char('h'))
        return c.isLetter() ? QStringLiteral(":") : QString(c);
    }
  }
  return QStringLiteral(":");
}

QString FormatTime(const QString &pattern, TDateTime value, const QLocale &locale) {
  const double day = std::floor(value);
  auto msecs = static_cast<long long>(std::llround((value - day) * MSecsPerDay));
  // Rounding up to a full day wraps around to 00:00:00 instead of showing 24 hours.
  msecs %= static_cast<long long>(MSecsPerDay);
  const long long totalSeconds = msecs / 1000;
  const int hours = static_cast<int>(totalSeconds / 3600);
  const int minutes = static_cast<int>(totalSeconds / 60 % 60);
  const int seconds = static_cast<int>(totalSeconds % 60);
  const QString sep = TimeSeparator(locale);
  // Only "hh" at the start of the pattern matters: it pads 7 to "07". Minutes and seconds always
  // have two digits.
  const bool twoDigitHours = pattern.startsWith(QLatin1String("hh"));
  return QStringLiteral("%1%2%3%4%5")
      .arg(hours, twoDigitHours ? 2 : 1, 10, QLatin1Char('0'))
      .arg(sep)
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(sep)
      .arg(seconds, 2, 10, QLatin1Char('0'));
}
