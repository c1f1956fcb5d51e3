/*
 * Formats amounts by handing value and symbol to orvanta::money as UTF-8.
 */
#include "widgets/money_text.h"

#include <orvanta/money.h>

QString money(double value, const QString& symbol) {
  return QString::fromStdString(orvanta::money(value, symbol.toStdString()));
}
