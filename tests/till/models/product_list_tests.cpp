/*
 * Checks readProductList in both its forms, on a whole body and on a ChunkSource with a callback
 * that takes each product, against each other and against Product::fromJson. The tests splice
 * product texts into a products array, read the answer, and compare records, removed ids, version
 * and the delta flag. The outcome helper turns a record or a RecordError into text, so successes
 * and failures are compared in the same way. Well-formed JSON of the wrong shape must give
 * RecordError, while text that breaks off must give the JSON library's parse_error.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/product_list.h"
#include "models/record_error.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using orvanta::ProductList;
using orvanta::readProductList;

namespace {

// One complete object with no trailing comma, so copies can be joined with "," inside an array. It
// has a category but no vendor. The tests put a QByteArray on the left of the first +, because two
// plain character pointers cannot be added.
const char* kMilk =
    R"({"id":"m1","name":"Milk","barcode":"111","category":{"id":"c1","name":"Dairy"},)"
    R"("categoryId":"c1","costPrice":1.5,"sellingPrice":2.25,"stockQty":4.0,)"
    R"("lowStockThreshold":1.0,"unlimitedStock":false,"prescriptionOnly":false})";

TEST(ProductList, ReadsFullListsAndDeltasIntoRecords) {
  const ProductList full =
      readProductList(QByteArray("{\"products\":[") + kMilk + "," + kMilk + "],\"version\":42}");
  ASSERT_EQ(full.products.size(), 2);
  EXPECT_EQ(full.products[0].name, QString("Milk"));
  EXPECT_EQ(full.products[0].categoryName, QString("Dairy"));
  EXPECT_EQ(full.products[1].sellingPrice, 2.25);
  // The body has neither a removed nor a since key, so it reads as a full list.
  EXPECT_FALSE(full.delta);
  EXPECT_EQ(full.version, 42);

  const ProductList delta = readProductList(QByteArray("{\"products\":[") + kMilk +
                                            "],\"removed\":[\"a\",\"b\"],\"since\":3,"
                                            "\"version\":7}");
  EXPECT_TRUE(delta.delta);
  EXPECT_EQ(delta.removed, QStringList({"a", "b"}));
  EXPECT_EQ(delta.products.size(), 1);
  EXPECT_EQ(delta.version, 7);

  // A delta that removes only, and an answer from a server that keeps no version.
  EXPECT_TRUE(readProductList(R"({"products":[],"removed":[],"version":1})").delta);
  // The version is optional and stays empty without its key, so it cannot be confused with version
  // 0. The case before this one shows that an empty removed array is enough to mark a delta, even
  // with no since key.
  EXPECT_FALSE(readProductList(R"({"products":[]})").version.has_value());
}

// Hands an answer over in pieces of one size, with an empty piece now and then.
class Pieces : public orvanta::ChunkSource {
 public:
  // The size must be above zero: with 0 the position would never move, and next would never report
  // the end of a non-empty body.
  Pieces(QByteArray body, qsizetype size) : body_(std::move(body)), size_(size) {}
  bool next(QByteArray& chunk) override {
    // The position moves by the full size even when the last piece is shorter, so it can end up
    // past the body; hence >= and not ==.
    if (at_ >= body_.size()) return false;
    // Every third call gives an empty piece and leaves the position alone, so no bytes are lost.
    // With size 5 the calls give bytes 0 to 4, 5 to 9, nothing, then 10 to 14. Returning true here
    // means the reader must not take an empty piece for the end.
    if (++calls_ % 3 == 0) {
      chunk.clear();
      return true;
    }
    chunk = body_.mid(at_, size_);
    at_ += size_;
    return true;
  }

 private:
  QByteArray body_;
  qsizetype size_;
  qsizetype at_ = 0;
  int calls_ = 0;
};

TEST(ProductList, ReadsAnAnswerArrivingInPiecesAsAWholeOne) {
  const QByteArray body = QByteArray("{\"products\":[") + kMilk + "," + kMilk +
                          "],\"removed\":[\"a\"],\"since\":3,\"version\":9}";
  const ProductList whole = readProductList(body);
  // Size 1 splits every key, text and number longer than one byte, 7 splits at shifting places,
  // and the full size hands the body over in a single piece.
  for (const qsizetype size : {qsizetype{1}, qsizetype{7}, body.size()}) {
    SCOPED_TRACE(size);
    Pieces pieces(body, size);
    QList<Product> seen;
    const ProductList read =
        readProductList(pieces, [&seen](Product&& product) { seen.append(product); });
    EXPECT_EQ(seen, whole.products);
    // The products went to the callback, so the returned list carries only the removed ids, the
    // version and the delta flag.
    EXPECT_TRUE(read.products.isEmpty());
    EXPECT_EQ(read.removed, whole.removed);
    EXPECT_EQ(read.version, whole.version);
    EXPECT_TRUE(read.delta);
  }
  // An answer cut off on the way fails rather than loading part of it.
  Pieces cut(body.left(body.size() / 2), 5);
  // Half of the body ends inside the second product, after a complete first one. The reader must
  // still throw, although one whole record had already arrived.
  EXPECT_THROW(readProductList(cut, [](Product&&) {}), nlohmann::json::parse_error);
}

// What reading one product gives: the record, or the failure's message.
std::string outcome(const std::function<Product()>& read) {
  try {
    const Product p = read();
    // The JSON object prints its keys in sorted order, so equal records give equal text. An absent
    // optional prints as "-" or -1.0, so cases must not use those as real values, or a lost field
    // would go unnoticed.
    return nlohmann::json{{"id", p.id.toStdString()},
                          {"barcode", p.barcode ? p.barcode->toStdString() : "-"},
                          {"name", p.name.toStdString()},
                          {"categoryId", p.categoryId ? p.categoryId->toStdString() : "-"},
                          {"categoryName", p.categoryName ? p.categoryName->toStdString() : "-"},
                          {"vendorId", p.vendorId ? p.vendorId->toStdString() : "-"},
                          {"vendorName", p.vendorName ? p.vendorName->toStdString() : "-"},
                          {"costPrice", p.costPrice},
                          {"sellingPrice", p.sellingPrice},
                          {"marginType", p.marginType ? p.marginType->toStdString() : "-"},
                          {"marginValue", p.marginValue ? *p.marginValue : -1.0},
                          {"stockQty", p.stockQty},
                          {"lowStockThreshold", p.lowStockThreshold},
                          {"unlimitedStock", p.unlimitedStock},
                          {"expiryDate", p.expiryDate ? p.expiryDate->toStdString() : "-"},
                          {"batchNumber", p.batchNumber ? p.batchNumber->toStdString() : "-"},
                          {"prescriptionOnly", p.prescriptionOnly},
                          {"imageUrl", p.imageUrl ? p.imageUrl->toStdString() : "-"}}
        .dump();
  } catch (const RecordError& e) {
    // Only RecordError becomes text. A parse_error, or the logic_error thrown in the test below,
    // passes through and fails the test, so a mistyped case cannot count as two matching failures.
    return std::string("failed: ") + e.what();
  }
}

TEST(ProductList, ListedProductsReadAsTheRecordRulesReadThem) {
  // The list reader fills records from the parser's events; each product must come out as
  // Product::fromJson makes it from the parsed object, failures included.
  for (const std::string& product : {
           // The cases cover reordered keys, nulls, unknown nested values, wrong types and
           // elements that are not objects. Parsing to an object keeps the last of duplicate keys,
           // so "name":5 followed by "name":"B" must give B, not a failure at the 5, and a second
           // vendor with only an id must drop the first one's name. Nested keys such as
           // category.meta.name must not be taken for the category's own name.
           std::string(kMilk),
           std::string(R"({"id":"a","name":"A"})"),
           std::string(R"({"vendorId":"v","vendor":{"id":"v","name":"Acme"},"name":"A",)"
                       R"("imageUrl":"data:x","expiryDate":"2027-01-01","batchNumber":"B7",)"
                       R"("marginType":"PERCENT","marginValue":12.5,"id":"a","stockQty":3,)"
                       R"("unlimitedStock":true,"prescriptionOnly":true,"costPrice":1e2})"),
           std::string(R"({"id":"a","name":"A","barcode":null,"category":null,"vendor":null,)"
                       R"("marginValue":null,"unlimitedStock":null,"costPrice":null})"),
           std::string(R"({"id":"a","name":"A","extra":{"x":[1,{"name":2}]},"tags":[[],{}]})"),
           std::string(R"({"id":"a","name":"A","category":"Dairy","vendor":[{"name":"x"}]})"),
           std::string(R"({"id":"a","name":"A","category":{"meta":{"name":5},"name":"Dairy"}})"),
           std::string(R"({"id":"a","name":5,"name":"B","stockQty":18446744073709551615})"),
           std::string(R"({"id":"a","name":"A","category":{"name":"Dairy"},"category":"x"})"),
           std::string(R"({"id":"a","name":"A","category":"x","category":{"name":"Dairy"}})"),
           std::string(R"({"id":"a","name":"A","vendor":{"name":"Acme"},"vendor":{"id":"v"}})"),
           std::string(R"({"id":"a","name":"A","category":{"name":5}})"),
           std::string(R"({"id":"a","name":"A","vendor":{"name":{"first":"x"}}})"),
           std::string(R"({"name":"A"})"),
           std::string(R"({"id":null,"name":"A"})"),
           std::string(R"({"id":7,"name":"A"})"),
           std::string(R"({"id":"a","name":[]})"),
           std::string(R"({"id":"a","name":"A","barcode":5012345})"),
           std::string(R"({"id":"a","name":"A","marginValue":"5"})"),
           std::string(R"({"id":"a","name":"A","unlimitedStock":1})"),
           std::string(R"({"id":"a","name":"A","prescriptionOnly":"true"})"),
           std::string(R"({"id":"a","name":"A","costPrice":true,"stockQty":"3"})"),
           std::string(R"({"imageUrl":5,"id":"a","name":"A","lowStockThreshold":{}})"),
           std::string(R"({"id":"a","name":"A","batchNumber":1.5})"),
           std::string("5"),
           std::string(R"("milk")"),
           std::string("[]"),
           std::string("null"),
       }) {
    SCOPED_TRACE(product);
    const std::string expected =
        outcome([&] { return Product::fromJson(nlohmann::json::parse(product)); });
    const std::string read = outcome([&] {
      // The product under test follows a valid one, so anything left over from reading the first
      // would show up in the second.
      const ProductList list = readProductList(QByteArray::fromStdString(
          R"({"products":[{"id":"first","name":"F"},)" + product + R"(],"version":1})"));
      // Guards the index below. The exception is not a RecordError, so outcome does not turn it
      // into a comparable failure.
      if (list.products.size() != 2) throw std::logic_error("expected two products");
      return list.products[1];
    });
    EXPECT_EQ(read, expected);
  }
}

// Texts that recur across products (category and vendor ids and names, margin type, expiry date)
// are read once and shared; each product must still get its own values.
TEST(ProductList, RepeatedTextsAreSharedWithoutMixingProducts) {
  // Product c repeats a's category and vendor ids but names its vendor "Dairy", the text of a's
  // category, so one text serves two different fields. Product d has empty texts and a null, and e
  // has none of these fields, so neither may inherit values from the products before it.
  const std::vector<std::string> products = {
      R"({"id":"a","name":"A","categoryId":"c1","category":{"id":"c1","name":"Dairy"},)"
      R"("vendorId":"v1","vendor":{"id":"v1","name":"Acme"},"marginType":"PERCENT",)"
      R"("expiryDate":"2027-01-01"})",
      R"({"id":"b","name":"B","categoryId":"c2","category":{"id":"c2","name":"Bakery"},)"
      R"("marginType":"FLAT","expiryDate":"2027-01-02"})",
      R"({"id":"c","name":"C","categoryId":"c1","category":{"id":"c1","name":"Dairy"},)"
      R"("vendorId":"v1","vendor":{"id":"v1","name":"Dairy"},"expiryDate":"2027-01-01"})",
      R"({"id":"d","name":"D","categoryId":"","category":{"name":""},"marginType":null})",
      R"({"id":"e","name":"E"})",
  };
  std::string body = R"({"products":[)";
  for (const std::string& product : products) body += product + ",";
  // More distinct values than are kept for sharing: the later ones are read all the same.
  for (int i = 0; i < 5000; ++i) {
    body += R"({"id":"x)" + std::to_string(i) + R"(","name":"X","categoryId":"k)" +
            std::to_string(i) + R"("},)";
  }
  // Each product was added with a comma after it; the last comma becomes the bracket that closes
  // the array.
  body.back() = ']';
  body += "}";
  const ProductList read = readProductList(QByteArray::fromStdString(body));
  ASSERT_EQ(read.products.size(), qsizetype(products.size()) + 5000);
  for (std::size_t i = 0; i < products.size(); ++i) {
    EXPECT_EQ(read.products[qsizetype(i)], Product::fromJson(nlohmann::json::parse(products[i])))
        << products[i];
  }
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(read.products[qsizetype(products.size()) + i].categoryId, QString("k%1").arg(i));
  }
  // Equal texts hold one copy between them.
  EXPECT_TRUE(read.products[0].categoryId->isSharedWith(*read.products[2].categoryId));
  // Comparing values would pass for separate copies too, so this asks whether both strings use the
  // same storage. One is a category name and the other a vendor name, so sharing works across
  // fields.
  EXPECT_TRUE(read.products[0].categoryName->isSharedWith(*read.products[2].vendorName));
}

TEST(ProductList, BadAnswersFailInsteadOfLoadingPart) {
  // Each text is valid JSON, so the failure must be RecordError and not parse_error. In the case
  // with two products keys the valid empty array comes first, and the later 5 must still make the
  // answer fail.
  for (const char* bad : {R"({})", R"({"products":{}})", R"([])", R"({"products":[{"name":"x"}]})",
                          R"({"products":[],"products":5})", R"(7)", R"({"products":[1]})"}) {
    EXPECT_THROW(readProductList(bad), RecordError) << bad;
  }
  EXPECT_THROW(readProductList(R"({"products":[)"), nlohmann::json::parse_error);
}

}  // namespace
