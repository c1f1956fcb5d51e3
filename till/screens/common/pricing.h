#pragma once

// Number texts of the catalogue forms: reading what staff type into price and stock fields,
// writing stored numbers back into them, and the selling price a markup suggests.

#include <QString>
#include <optional>

namespace catalogue {

// A typed decimal number (optional sign, fraction and exponent, blanks around it allowed, and
// thousands separated by commas in groups of three: "1,500.50"). None for anything else,
// including texts too large for a finite double.
std::optional<double> readNumber(const QString& text);

// readNumber, with 0 for a text that is not a number.
double readNumberOr0(const QString& text);

// The shortest text that reads back as the same number, ".0" kept on whole numbers:
// 12 -> "12.0", 12.5 -> "12.5".
QString numberText(double value);

// An amount of money as a form field shows it for editing: whole amounts without decimals,
// others to the kobo ("450", "450.60"), without separators, so that it reads back unchanged.
QString amountFieldText(double value);

// Rounded to a whole number, halves away from zero, without separators: 7.5 -> "8".
QString wholeNumberText(double value);

// The selling price a markup suggests for a cost, with exactly two decimals, or none when no
// markup is chosen or its value is not a number (the typed price then stays). A cost that is
// not a number counts as 0. `markupType` is "PERCENT" (a markup on cost) or "FLAT".
std::optional<QString> suggestedSellingPrice(const QString& costText,
                                             const std::optional<QString>& markupType,
                                             const QString& markupValueText);

}  // namespace catalogue
