#pragma once

// Scale labels: EAN-13 codes a shop's own scale prints, in the range 20-29 that GS1 leaves to
// codes made in store. After the two-digit prefix come the item code, an optional check digit of
// the value, the value (a weight in grams or a price in hundredths) and the EAN-13 check digit.
// The till reads a scan with this and the server reads the label a sale's line names with the
// same rule, so the line on the screen is the line stored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

enum class ScaleValue { Weight, Price };

struct ScaleLabelLayout {
  int prefix = 21;  // the first two digits, 20-29
  int itemDigits = 5;
  int valueDigits = 5;
  ScaleValue value = ScaleValue::Weight;
  bool valueCheckDigit = false;  // the GS1 price/weight verifier digit, before the value

  bool operator==(const ScaleLabelLayout&) const = default;
};

// 21: a 5-digit item code and a 5-digit weight; 22: a 5-digit item code and a 5-digit price.
std::vector<ScaleLabelLayout> defaultScaleLabelLayouts();

// The first fault of a set of layouts in words a manager can act on, none when they are usable:
// a prefix outside 20-29, two layouts on one prefix, digits that do not make 13, a value check
// digit on a value that is not 4 or 5 digits long.
std::optional<std::string> scaleLayoutsProblem(const std::vector<ScaleLabelLayout>& layouts);

// The EAN-13 check digit of the first 12 digits; the text must be 12 digits.
int ean13CheckDigit(std::string_view twelveDigits);
// The GS1 price/weight verifier digit of a 4- or 5-digit value; -1 for any other text.
int priceWeightCheckDigit(std::string_view value);

struct ScaleLabelRead {
  enum class Outcome {
    NotAScaleLabel,  // no layout claims the code: look it up as any other barcode
    Misread,         // a layout claims it but a check digit fails
    Read,
  };
  Outcome outcome = Outcome::NotAScaleLabel;
  ScaleLabelLayout layout;
  std::string itemCode;  // without leading zeros (canonicalItemCode)
  ScaleValue value = ScaleValue::Weight;
  long long rawValue = 0;  // grams or hundredths, as printed
  // Kilograms (three decimals) or money (two decimals).
  double amount() const {
    return static_cast<double>(rawValue) / (value == ScaleValue::Weight ? 1000.0 : 100.0);
  }
};

ScaleLabelRead readScaleLabel(std::string_view code, const std::vector<ScaleLabelLayout>& layouts);

// A product's scale item code as labels carry it, so "01234" on a label finds the product whose
// code was typed as "1234". None when the text is not 1 to 9 digits.
std::optional<std::string> canonicalItemCode(std::string_view digits);

// A label of the layout for item 12345 (cut or padded to the layout's digits) weighing 0.735 kg
// or priced 12.50, with its check digits: what the settings show under a layout.
std::string exampleScaleLabel(const ScaleLabelLayout& layout);

// The sale line a label gives for a product of this unit price (per kg for a weight). A weight
// is the quantity and the line is priced as any other; a price is the line's amount, and its
// quantity is that amount over the unit price to three decimals. None when the label gives no
// quantity: a zero value, or a price label for a product without a price.
struct ScaleLine {
  double quantity = 0;
  std::optional<double> lineTotal;  // set for a price label: the printed price, kept exactly
};
std::optional<ScaleLine> scaleLine(const ScaleLabelRead& label, double unitPrice);

// Rounds a quantity to thousandths, halves away from zero, the way round2 rounds money.
double round3(double value);

}  // namespace orvanta
