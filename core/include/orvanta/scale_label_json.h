#pragma once

// Scale label layouts as the settings carry them:
//   [{"prefix": 21, "itemDigits": 5, "valueDigits": 5, "value": "WEIGHT",
//     "valueCheckDigit": false}, ...]
// "value" is "WEIGHT" or "PRICE".

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "orvanta/scale_label.h"

namespace orvanta {

struct ScaleLayoutsReading {
  std::vector<ScaleLabelLayout> layouts;
  std::optional<std::string> problem;  // a malformed member or a layout fault, in words
};

// Reads and checks a list of layouts: the first wrong member or the first fault of
// scaleLayoutsProblem becomes `problem`.
ScaleLayoutsReading readScaleLayouts(const nlohmann::json& list);

nlohmann::json scaleLayoutsJson(const std::vector<ScaleLabelLayout>& layouts);

}  // namespace orvanta
