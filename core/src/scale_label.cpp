#include "orvanta/scale_label.h"

#include <algorithm>
#include <cmath>

namespace orvanta {

namespace {

constexpr int kEanLength = 13;
// What a layout shares out after the prefix and before the EAN-13 check digit.
constexpr int kLayoutDigits = kEanLength - 3;

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int digitAt(std::string_view text, std::size_t i) {
  return text[i] - '0';
}

// The GS1 weighting factors of the price/weight verifier: the units digit of the digit times
// the factor, with "+" adding and "-" taking away the tens digit of the product first.
int weight2Minus(int d) {
  const int p = 2 * d;
  return (p - p / 10) % 10;
}
int weight3(int d) {
  return (3 * d) % 10;
}
int weight5Plus(int d) {
  const int p = 5 * d;
  return (p + p / 10) % 10;
}
int weight5Minus(int d) {
  const int p = 5 * d;
  return (p - p / 10) % 10;
}

std::string padded(long long value, int digits) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) > digits) text = text.substr(text.size() - digits);
  return std::string(static_cast<std::size_t>(digits) - text.size(), '0') + text;
}

std::string layoutName(const ScaleLabelLayout& layout) {
  return "Prefix " + std::to_string(layout.prefix);
}

}  // namespace

std::vector<ScaleLabelLayout> defaultScaleLabelLayouts() {
  return {{21, 5, 5, ScaleValue::Weight, false}, {22, 5, 5, ScaleValue::Price, false}};
}

std::optional<std::string> scaleLayoutsProblem(const std::vector<ScaleLabelLayout>& layouts) {
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const ScaleLabelLayout& layout = layouts[i];
    if (layout.prefix < 20 || layout.prefix > 29) {
      return "Prefix " + std::to_string(layout.prefix) +
             " is outside 20\u201329, the range for a shop's own codes.";
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (layouts[j].prefix == layout.prefix) {
        return "Two layouts use prefix " + std::to_string(layout.prefix) +
               "; a prefix can have one layout.";
      }
    }
    if (layout.itemDigits < 1 || layout.valueDigits < 1) {
      return layoutName(layout) + ": the item code and the value need at least one digit each.";
    }
    const int used = layout.itemDigits + layout.valueDigits + (layout.valueCheckDigit ? 1 : 0);
    if (used != kLayoutDigits) {
      return layoutName(layout) + ": " + std::to_string(layout.itemDigits) + " item digits + " +
             (layout.valueCheckDigit ? "1 check digit + " : "") +
             std::to_string(layout.valueDigits) + " value digits make " + std::to_string(used) +
             "; an EAN-13 label has room for " + std::to_string(kLayoutDigits) +
             " between the prefix and its check digit.";
    }
    if (layout.valueCheckDigit && layout.valueDigits != 4 && layout.valueDigits != 5) {
      return layoutName(layout) + ": a value check digit needs a value of 4 or 5 digits, not " +
             std::to_string(layout.valueDigits) + ".";
    }
  }
  return std::nullopt;
}

int ean13CheckDigit(std::string_view twelveDigits) {
  // From the right, the digits before the check digit weigh 3, 1, 3, ...
  int sum = 0;
  for (std::size_t i = 0; i < twelveDigits.size(); ++i) {
    const std::size_t fromRight = twelveDigits.size() - 1 - i;
    sum += digitAt(twelveDigits, i) * (fromRight % 2 == 0 ? 3 : 1);
  }
  return (10 - sum % 10) % 10;
}

int priceWeightCheckDigit(std::string_view value) {
  if (!allDigits(value)) return -1;
  if (value.size() == 4) {
    const int sum = weight2Minus(digitAt(value, 0)) + weight2Minus(digitAt(value, 1)) +
                    weight3(digitAt(value, 2)) + weight5Minus(digitAt(value, 3));
    return (sum * 3) % 10;
  }
  if (value.size() == 5) {
    const int sum = weight5Plus(digitAt(value, 0)) + weight2Minus(digitAt(value, 1)) +
                    weight5Minus(digitAt(value, 2)) + weight5Plus(digitAt(value, 3)) +
                    weight2Minus(digitAt(value, 4));
    // The check digit is the digit whose 5- product takes the sum up to a multiple of ten.
    const int wanted = (10 - sum % 10) % 10;
    for (int d = 0; d <= 9; ++d) {
      if (weight5Minus(d) == wanted) return d;
    }
  }
  return -1;
}

std::optional<std::string> canonicalItemCode(std::string_view digits) {
  if (!allDigits(digits) || digits.size() > 9) return std::nullopt;
  const auto first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return std::string("0");
  return std::string(digits.substr(first));
}

ScaleLabelRead readScaleLabel(std::string_view code, const std::vector<ScaleLabelLayout>& layouts) {
  ScaleLabelRead read;
  if (code.size() != kEanLength || !allDigits(code)) return read;
  const int prefix = digitAt(code, 0) * 10 + digitAt(code, 1);
  const ScaleLabelLayout* layout = nullptr;
  for (const auto& candidate : layouts) {
    if (candidate.prefix == prefix) layout = &candidate;
  }
  if (layout == nullptr) return read;
  read.layout = *layout;
  read.value = layout->value;
  read.outcome = ScaleLabelRead::Outcome::Misread;
  if (ean13CheckDigit(code.substr(0, kEanLength - 1)) != digitAt(code, kEanLength - 1)) {
    return read;
  }
  std::size_t at = 2;
  const std::string_view item = code.substr(at, static_cast<std::size_t>(layout->itemDigits));
  at += item.size();
  int verifier = -1;
  if (layout->valueCheckDigit) verifier = digitAt(code, at++);
  const std::string_view value = code.substr(at, static_cast<std::size_t>(layout->valueDigits));
  if (layout->valueCheckDigit && priceWeightCheckDigit(value) != verifier) return read;
  read.itemCode = *canonicalItemCode(item);
  read.rawValue = std::stoll(std::string(value));
  read.outcome = ScaleLabelRead::Outcome::Read;
  return read;
}

std::string exampleScaleLabel(const ScaleLabelLayout& layout) {
  const long long value = layout.value == ScaleValue::Weight ? 735 : 1250;
  const std::string valueText = padded(value, layout.valueDigits);
  std::string code = padded(layout.prefix, 2) + padded(12345, layout.itemDigits);
  if (layout.valueCheckDigit) code += std::to_string(priceWeightCheckDigit(valueText));
  code += valueText;
  return code + std::to_string(ean13CheckDigit(code));
}

double round3(double value) {
  if (!std::isfinite(value)) return value;
  const double rounded = std::round(value * 1000) / 1000;
  return rounded == 0 ? 0.0 : rounded;
}

std::optional<ScaleLine> scaleLine(const ScaleLabelRead& label, double unitPrice) {
  if (label.outcome != ScaleLabelRead::Outcome::Read || label.rawValue <= 0) return std::nullopt;
  if (label.value == ScaleValue::Weight) return ScaleLine{label.amount(), std::nullopt};
  if (!(unitPrice > 0)) return std::nullopt;
  // The smallest quantity a line can have, for a price far below the unit price.
  const double quantity = std::max(0.001, round3(label.amount() / unitPrice));
  return ScaleLine{quantity, label.amount()};
}

}  // namespace orvanta
