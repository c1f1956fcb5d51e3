#include "product_list.h"

#include "record_error.h"

#include <QHash>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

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
    if (at_ != end_) [[likely]]
      return false;
    return refill();
  }
  bool refill() const {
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

using Json = nlohmann::json;

// A product's members as they were read, judged only when the object ends: a member given twice
// counts by its last value (as a parsed object would keep it), and the first bad member in the
// record's reading order is the one reported.
struct Member {
  enum Kind { Absent, Text, Number, Boolean, Object, Other };
  Member() = default;
  Member(Kind k, const char* what) : kind(k), described(what) {}

  Kind kind = Absent;
  QString text;
  double number = 0;
  bool flag = false;
  const char* described = nullptr;  // what an Other (or a Number/Boolean) was, for failures
};

enum class Field {
  Barcode,
  BatchNumber,
  Category,
  CategoryId,
  CostPrice,
  ExpiryDate,
  Id,
  ImageUrl,
  LowStockThreshold,
  MarginType,
  MarginValue,
  Name,
  PrescriptionOnly,
  ScaleItemCode,
  SellingPrice,
  StockQty,
  UnlimitedStock,
  Vendor,
  VendorId,
  Count,
  Unknown = Count,
};

// In the order the backend writes them, so the next key is usually the next entry.
constexpr std::array<std::string_view, static_cast<std::size_t>(Field::Count)> kFieldNames = {
    "barcode",           "batchNumber",   "category",     "categoryId",
    "costPrice",         "expiryDate",    "id",           "imageUrl",
    "lowStockThreshold", "marginType",    "marginValue",  "name",
    "prescriptionOnly",  "scaleItemCode", "sellingPrice", "stockQty",
    "unlimitedStock",    "vendor",        "vendorId"};

// The texts many products repeat (a shop has a few dozen categories and vendors for thousands of
// products), kept once for one read: every product holding an equal text shares its data.
class SharedTexts {
 public:
  QString operator()(const std::string& value) {
    const QByteArray bytes = QByteArray::fromRawData(value.data(), std::ssize(value));
    if (const auto known = seen_.constFind(bytes); known != seen_.cend()) return *known;
    QString text = QString::fromStdString(value);
    // Past a few thousand distinct values the field is not one a shop repeats: no more are
    // kept, so an odd catalogue cannot make the table grow with it.
    if (seen_.size() < kMostKept) seen_.insert(QByteArray(value.data(), std::ssize(value)), text);
    return text;
  }

 private:
  static constexpr qsizetype kMostKept = 4096;
  QHash<QByteArray, QString> seen_;
};

// Reads the list answer's events straight into Product records; no JSON value is built for a
// product. Follows the records' reading rules (missing and null are absent, a wrong type fails,
// a category or vendor that is not an object is ignored).
class ListReader {
 public:
  ListReader(ProductList& read, const std::function<void(Product&&)>& onProduct)
      : read_(read), onProduct_(onProduct) {}

  // Whether the answer held a list of products.
  bool sawProducts() const { return productsAreList_; }

  bool null() { return scalar(Member()); }
  bool boolean(bool value) {
    Member m(Member::Boolean, "a boolean");
    m.flag = value;
    return scalar(std::move(m));
  }
  bool number_integer(Json::number_integer_t value) {
    if (depth_ == 1 && member_ == Top::Version) read_.version = value;
    return number(static_cast<double>(value), "a whole number");
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    if (depth_ == 1 && member_ == Top::Version) read_.version = static_cast<qint64>(value);
    return number(static_cast<double>(value), "a whole number");
  }
  bool number_float(Json::number_float_t value, const std::string&) {
    return number(value, "a number with a fraction");
  }
  bool string(std::string& value) {
    if (skipping()) return true;
    if (depth_ == 2 && member_ == Top::Removed) {
      read_.removed.append(QString::fromStdString(value));
      return true;
    }
    if (!inProductMember()) return elementValue("text");
    Member m(Member::Text, "text");
    m.text = repeated() ? shared_(value) : QString::fromStdString(value);
    return store(std::move(m));
  }
  bool binary(Json::binary_t&) { return scalar(Member(Member::Other, "binary data")); }

  bool start_object(std::size_t) { return open("an object", true); }
  bool end_object() {
    if (depth_ == 3 && member_ == Top::Products && !skipping()) finishProduct();
    return close();
  }
  bool start_array(std::size_t) { return open("a list", false); }
  bool end_array() {
    if (depth_ == 2 && member_ == Top::Removed) read_.delta = true;
    return close();
  }

  bool key(std::string& name) {
    if (skipping()) return true;
    if (depth_ == 1) {
      member_ = name == "products"  ? Top::Products
                : name == "removed" ? Top::Removed
                : name == "version" ? Top::Version
                                    : Top::Other;
      return true;
    }
    if (depth_ == 3) {
      field_ = fieldNamed(name);
      return true;
    }
    if (depth_ == 4) linkKeyIsName_ = name == "name";
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  enum class Top { Other, Products, Removed, Version };

  bool skipping() const { return skipFrom_ > 0 && depth_ >= skipFrom_; }
  // Inside a product object, at one of its members (or at its category's or vendor's name).
  bool inProductMember() const {
    if (member_ != Top::Products) return false;
    if (depth_ == 3) return field_ != Field::Unknown;
    return depth_ == 4 && inLink_ && linkKeyIsName_;
  }

  // At a member whose values recur across many products.
  bool repeated() const {
    if (depth_ == 4) return true;  // a category's or vendor's name
    switch (field_) {
      case Field::CategoryId:
      case Field::VendorId:
      case Field::MarginType:
      case Field::ExpiryDate:
        return true;
      default:
        return false;
    }
  }

  Field fieldNamed(std::string_view name) {
    const std::size_t next = lastIndex_ + 1;
    if (next < kFieldNames.size() && kFieldNames[next] == name) {
      lastIndex_ = next;
      return static_cast<Field>(next);
    }
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      if (kFieldNames[i] == name) {
        lastIndex_ = i;
        return static_cast<Field>(i);
      }
    }
    return Field::Unknown;
  }

  bool number(double value, const char* described) {
    Member m(Member::Number, described);
    m.number = value;
    return scalar(std::move(m));
  }

  bool scalar(Member&& m) {
    if (skipping()) return true;
    if (!inProductMember()) return elementValue(m.described != nullptr ? m.described : "null");
    return store(std::move(m));
  }

  // A value directly in the products list must be a product object; a products member that is
  // not a list holds none.
  bool elementValue(const char* described) {
    if (depth_ == 1 && member_ == Top::Products) productsAreList_ = false;
    if (depth_ == 2 && member_ == Top::Products) {
      throw RecordError("Product", "", std::string("expected an object, got ") + described);
    }
    return true;
  }

  bool store(Member&& m) {
    if (depth_ == 4) {
      (field_ == Field::Category ? categoryName_ : vendorName_) = std::move(m);
    } else {
      if (field_ == Field::Category || field_ == Field::Vendor) {
        // A category or vendor given again: only the later one counts, its name included.
        (field_ == Field::Category ? categoryName_ : vendorName_) = Member();
      }
      members_[static_cast<std::size_t>(field_)] = std::move(m);
    }
    return true;
  }

  static Member container(bool object) {
    return object ? Member(Member::Object, "an object") : Member(Member::Other, "a list");
  }

  bool open(const char* described, bool object) {
    if (!skipping()) {
      if (depth_ == 0 && !object) {
        skipFrom_ = 1;  // a root that is not an object holds no list
      } else if (depth_ == 1) {
        if (member_ == Top::Products) productsAreList_ = !object;
        if (object || (member_ != Top::Products && member_ != Top::Removed)) skipFrom_ = 2;
      } else if (depth_ == 2) {
        if (member_ != Top::Products) {
          skipFrom_ = 3;
        } else if (!object) {
          elementValue(described);
        } else {
          startProduct();
        }
      } else if (depth_ == 3) {
        if (field_ != Field::Unknown) store(container(object));
        if (object && (field_ == Field::Category || field_ == Field::Vendor)) {
          inLink_ = true;
          linkKeyIsName_ = false;
        } else {
          skipFrom_ = 4;
        }
      } else if (depth_ == 4) {
        if (inProductMember()) store(container(object));
        skipFrom_ = 5;
      }
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (skipFrom_ > 0 && depth_ < skipFrom_) skipFrom_ = 0;
    if (depth_ == 3) inLink_ = false;
    return true;
  }

  void startProduct() {
    for (Member& m : members_) m = Member();
    categoryName_ = Member();
    vendorName_ = Member();
    lastIndex_ = static_cast<std::size_t>(-1);
    field_ = Field::Unknown;
    inLink_ = false;
  }

  const Member& at(Field field) const { return members_[static_cast<std::size_t>(field)]; }

  [[noreturn]] static void fail(const char* key, const std::string& problem) {
    throw RecordError("Product", key, problem);
  }
  static QString required(const Member& m, const char* key) {
    if (m.kind == Member::Absent) fail(key, "required text is missing");
    if (m.kind != Member::Text) fail(key, std::string("expected text, got ") + m.described);
    return m.text;
  }
  static std::optional<QString> optionalText(const Member& m, const char* key) {
    if (m.kind == Member::Absent) return std::nullopt;
    if (m.kind != Member::Text) fail(key, std::string("expected text, got ") + m.described);
    return m.text;
  }
  static std::optional<double> optionalNumber(const Member& m, const char* key) {
    if (m.kind == Member::Absent) return std::nullopt;
    if (m.kind != Member::Number) fail(key, std::string("expected a number, got ") + m.described);
    return m.number;
  }
  static bool boolean(const Member& m, const char* key, bool fallback) {
    if (m.kind == Member::Absent) return fallback;
    if (m.kind != Member::Boolean) {
      fail(key, std::string("expected true or false, got ") + m.described);
    }
    return m.flag;
  }

  // Judged in the same order as Product::fromJson, so the same member is reported.
  void finishProduct() {
    Product p;
    p.id = required(at(Field::Id), "id");
    p.barcode = optionalText(at(Field::Barcode), "barcode");
    p.name = required(at(Field::Name), "name");
    p.categoryId = optionalText(at(Field::CategoryId), "categoryId");
    if (at(Field::Category).kind == Member::Object) {
      p.categoryName = optionalText(categoryName_, "category.name");
    }
    p.vendorId = optionalText(at(Field::VendorId), "vendorId");
    if (at(Field::Vendor).kind == Member::Object) {
      p.vendorName = optionalText(vendorName_, "vendor.name");
    }
    p.costPrice = optionalNumber(at(Field::CostPrice), "costPrice").value_or(p.costPrice);
    p.sellingPrice =
        optionalNumber(at(Field::SellingPrice), "sellingPrice").value_or(p.sellingPrice);
    p.marginType = optionalText(at(Field::MarginType), "marginType");
    p.marginValue = optionalNumber(at(Field::MarginValue), "marginValue");
    p.stockQty = optionalNumber(at(Field::StockQty), "stockQty").value_or(p.stockQty);
    p.lowStockThreshold = optionalNumber(at(Field::LowStockThreshold), "lowStockThreshold")
                              .value_or(p.lowStockThreshold);
    p.unlimitedStock = boolean(at(Field::UnlimitedStock), "unlimitedStock", p.unlimitedStock);
    p.expiryDate = optionalText(at(Field::ExpiryDate), "expiryDate");
    p.batchNumber = optionalText(at(Field::BatchNumber), "batchNumber");
    p.prescriptionOnly =
        boolean(at(Field::PrescriptionOnly), "prescriptionOnly", p.prescriptionOnly);
    p.imageUrl = optionalText(at(Field::ImageUrl), "imageUrl");
    p.scaleItemCode = optionalText(at(Field::ScaleItemCode), "scaleItemCode");
    if (onProduct_) {
      onProduct_(std::move(p));
    } else {
      read_.products.append(std::move(p));
    }
  }

  ProductList& read_;
  const std::function<void(Product&&)>& onProduct_;
  int depth_ = 0;
  int skipFrom_ = 0;  // events at this depth and deeper are not looked at; 0: none skipped
  Top member_ = Top::Other;
  bool productsAreList_ = false;
  Field field_ = Field::Unknown;
  std::size_t lastIndex_ = static_cast<std::size_t>(-1);  // of the member read last
  bool inLink_ = false;
  bool linkKeyIsName_ = false;
  std::array<Member, static_cast<std::size_t>(Field::Count)> members_;
  Member categoryName_;
  Member vendorName_;
  SharedTexts shared_;
};

template <class Iterator>
ProductList readFrom(Iterator first, Iterator last,
                     const std::function<void(Product&&)>& onProduct) {
  ProductList read;
  ListReader reader(read, onProduct);
  Json::sax_parse(first, last, &reader);
  if (!reader.sawProducts()) throw RecordError("products", "", "expected a list");
  return read;
}

}  // namespace

bool WholeAnswer::next(QByteArray& chunk) {
  if (given_) return false;
  chunk = std::exchange(body_, {});
  given_ = true;
  return true;
}

ProductList readProductList(const QByteArray& body) {
  return readFrom(body.cbegin(), body.cend(), {});
}

ProductList readProductList(ChunkSource& source, const std::function<void(Product&&)>& onProduct) {
  return readFrom(ChunkIterator(&source), ChunkIterator(), onProduct);
}

}  // namespace orvanta
