#include "screens/common/pricing.h"

#include <orvanta/numbers.h>
#include <QRegularExpression>
#include <cmath>

namespace catalogue {

std::optional<double> readNumber(const QString& text) {
  // Spelled out rather than left to the parser, which also takes "inf", "nan" and hex.
  static const QRegularExpression number(
      QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
  // Thousands grouped in threes, as prices are written on shelf labels: "1,500", "12,000.50".
  // "1,5" is not taken: in many places that is one and a half.
  static const QRegularExpression grouped(QStringLiteral(R"(^[+-]?\d{1,3}(,\d{3})+(\.\d*)?$)"));
  QString trimmed = text.trimmed();
  if (grouped.match(trimmed).hasMatch())
    trimmed.remove(u',');
  else if (!number.match(trimmed).hasMatch())
    return std::nullopt;
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

double readNumberOr0(const QString& text) {
  return readNumber(text).value_or(0);
}

QString numberText(double value) {
  return QString::fromStdString(orvanta::formatShortest(value));
}

QString amountFieldText(double value) {
  const QString fixed = QString::fromStdString(orvanta::formatFixed2(value));
  return fixed.endsWith(QLatin1String(".00")) ? fixed.chopped(3) : fixed;
}

QString wholeNumberText(double value) {
  const double rounded = std::round(value);
  // Stock counts and amounts are far inside this range; the check keeps the cast defined.
  if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.0e18) return numberText(rounded);
  return QString::number(static_cast<long long>(rounded));
}

std::optional<QString> suggestedSellingPrice(const QString& costText,
                                             const std::optional<QString>& markupType,
                                             const QString& markupValueText) {
  const double cost = readNumberOr0(costText);
  const std::optional<double> value = readNumber(markupValueText);
  if (!markupType || !value) return std::nullopt;
  double price = 0;
  if (*markupType == QLatin1String("PERCENT")) {
    price = cost + *value * cost / 100;
  } else if (*markupType == QLatin1String("FLAT")) {
    price = cost + *value;
  } else {
    return std::nullopt;
  }
  return QString::fromStdString(orvanta::formatFixed2(price));
}

}  // namespace catalogue
