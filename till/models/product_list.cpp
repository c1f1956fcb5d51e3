#include "product_list.h"

#include "record_error.h"

#include <nlohmann/json.hpp>

#include <iterator>

namespace orvanta {

namespace {

// The bytes of a ChunkSource as one input range for the JSON parser. At the end of a piece it
// waits for the next one; it equals the default (end) iterator once the answer has ended.
class ChunkIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  ChunkIterator() = default;
  explicit ChunkIterator(ChunkSource* source) : source_(source) {}

  reference operator*() const { return *at_; }
  ChunkIterator& operator++() {
    ++at_;
    return *this;
  }
  ChunkIterator operator++(int) {
    ChunkIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const ChunkIterator& other) const { return ended() == other.ended(); }

 private:
  bool ended() const {
    if (at_ != end_) return false;
    while (source_ != nullptr && source_->next(chunk_)) {
      if (chunk_.isEmpty()) continue;
      at_ = chunk_.constData();
      end_ = at_ + chunk_.size();
      return false;
    }
    source_ = nullptr;
    return true;
  }

  mutable ChunkSource* source_ = nullptr;
  mutable QByteArray chunk_;
  mutable const char* at_ = nullptr;
  mutable const char* end_ = nullptr;
};

template <class Iterator>
ProductList readFrom(Iterator first, Iterator last,
                     const std::function<void(Product&&)>& onProduct) {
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
      if (onProduct) {
        onProduct(Product::fromJson(parsed));
      } else {
        read.products.append(Product::fromJson(parsed));
      }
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
  const Json rest = Json::parse(first, last, onEvent);
  const auto list = rest.is_object() ? rest.find("products") : rest.end();
  if (list == rest.end() || !list->is_array()) {
    throw RecordError("products", "", "expected a list");
  }
  return read;
}

}  // namespace

ProductList readProductList(const QByteArray& body) {
  return readFrom(body.cbegin(), body.cend(), {});
}

ProductList readProductList(ChunkSource& source, const std::function<void(Product&&)>& onProduct) {
  return readFrom(ChunkIterator(&source), ChunkIterator(), onProduct);
}

}  // namespace orvanta
