#include "orvanta/scale_label_json.h"

#include <cmath>

namespace orvanta {

namespace {

std::optional<int> wholeMember(const nlohmann::json& item, const char* key) {
  const auto it = item.find(key);
  if (it == item.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > 1000) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace

ScaleLayoutsReading readScaleLayouts(const nlohmann::json& list) {
  ScaleLayoutsReading out;
  if (!list.is_array()) {
    out.problem = "scaleLabelLayouts must be a list of layouts.";
    return out;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& item = list[i];
    const std::string name = "Scale label layout " + std::to_string(i + 1);
    if (!item.is_object()) {
      out.problem = name + " must be an object.";
      return out;
    }
    ScaleLabelLayout layout;
    const auto prefix = wholeMember(item, "prefix");
    const auto itemDigits = wholeMember(item, "itemDigits");
    const auto valueDigits = wholeMember(item, "valueDigits");
    if (!prefix) out.problem = name + ": prefix must be a whole number.";
    if (!out.problem && !itemDigits) out.problem = name + ": itemDigits must be a whole number.";
    if (!out.problem && !valueDigits) out.problem = name + ": valueDigits must be a whole number.";
    const auto value = item.find("value");
    if (!out.problem &&
        (value == item.end() || !value->is_string() || (*value != "WEIGHT" && *value != "PRICE"))) {
      out.problem = name + ": value must be WEIGHT or PRICE.";
    }
    const auto check = item.find("valueCheckDigit");
    if (!out.problem && check != item.end() && !check->is_boolean()) {
      out.problem = name + ": valueCheckDigit must be true or false.";
    }
    if (out.problem) return out;
    layout.prefix = *prefix;
    layout.itemDigits = *itemDigits;
    layout.valueDigits = *valueDigits;
    layout.value = *value == "PRICE" ? ScaleValue::Price : ScaleValue::Weight;
    layout.valueCheckDigit = check != item.end() && check->get<bool>();
    out.layouts.push_back(layout);
  }
  out.problem = scaleLayoutsProblem(out.layouts);
  return out;
}

nlohmann::json scaleLayoutsJson(const std::vector<ScaleLabelLayout>& layouts) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& layout : layouts) {
    list.push_back({{"prefix", layout.prefix},
                    {"itemDigits", layout.itemDigits},
                    {"valueDigits", layout.valueDigits},
                    {"value", layout.value == ScaleValue::Price ? "PRICE" : "WEIGHT"},
                    {"valueCheckDigit", layout.valueCheckDigit}});
  }
  return list;
}

}  // namespace orvanta
