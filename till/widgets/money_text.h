#pragma once

#include <QString>

// The currency symbol used when no business settings are loaded.
inline const QString kDefaultCurrencySymbol = QStringLiteral("₦");

// The money text of the screens: symbol, "-" for negative values, thousands grouped with commas
// and two decimals ("₦1,234.50", "$-1,234,567.89").
QString money(double value, const QString& symbol);
