#include "product_list.h"

#include "record_error.h"

#include <nlohmann/json.hpp>

namespace orvanta {

ProductList readProductList(const QByteArray& body) {
  using Json = nlohmann::json;
  using Event = Json::parse_event_t;
  ProductList read;
  // Which member of the answer the parser is in ("products", "removed", "version", ...).
  std::string member;
  const auto onEvent = [&](int depth, Event event, Json& parsed) {
    if (depth == 1 && event == Event::key) {
      member = parsed.get<std::string>();
      return true;
    }
    if (member == "products" && depth == 2 && event == Event::object_end) {
      read.products.append(Product::fromJson(parsed));
      return false;  // not kept in the array
    }
    if (member == "removed" && depth == 2 && event == Event::value) {
      read.delta = true;
      if (parsed.is_string())
        read.removed.append(QString::fromStdString(parsed.get<std::string>()));
      return false;
    }
    if (member == "removed" && depth == 1 && event == Event::array_end) read.delta = true;
    if (member == "version" && depth == 1 && event == Event::value && parsed.is_number_integer()) {
      read.version = parsed.get<qint64>();
    }
    return true;
  };
  const Json rest = Json::parse(body.cbegin(), body.cend(), onEvent);
  const auto list = rest.is_object() ? rest.find("products") : rest.end();
  if (list == rest.end() || !list->is_array()) {
    throw RecordError("products", "", "expected a list");
  }
  return read;
}

}  // namespace orvanta
