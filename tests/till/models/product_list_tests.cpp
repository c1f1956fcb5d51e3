#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/product_list.h"
#include "models/record_error.h"

using orvanta::ProductList;
using orvanta::readProductList;

namespace {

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
  EXPECT_FALSE(readProductList(R"({"products":[]})").version.has_value());
}

// Hands an answer over in pieces of one size, with an empty piece now and then.
class Pieces : public orvanta::ChunkSource {
 public:
  Pieces(QByteArray body, qsizetype size) : body_(std::move(body)), size_(size) {}
  bool next(QByteArray& chunk) override {
    if (at_ >= body_.size()) return false;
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
  for (const qsizetype size : {qsizetype{1}, qsizetype{7}, body.size()}) {
    SCOPED_TRACE(size);
    Pieces pieces(body, size);
    QList<Product> seen;
    const ProductList read =
        readProductList(pieces, [&seen](Product&& product) { seen.append(product); });
    EXPECT_EQ(seen, whole.products);
    EXPECT_TRUE(read.products.isEmpty());
    EXPECT_EQ(read.removed, whole.removed);
    EXPECT_EQ(read.version, whole.version);
    EXPECT_TRUE(read.delta);
  }
  // An answer cut off on the way fails rather than loading part of it.
  Pieces cut(body.left(body.size() / 2), 5);
  EXPECT_THROW(readProductList(cut, [](Product&&) {}), nlohmann::json::parse_error);
}

TEST(ProductList, BadAnswersFailInsteadOfLoadingPart) {
  for (const char* bad :
       {R"({})", R"({"products":{}})", R"([])", R"({"products":[{"name":"x"}]})"}) {
    EXPECT_THROW(readProductList(bad), RecordError) << bad;
  }
  EXPECT_THROW(readProductList(R"({"products":[)"), nlohmann::json::parse_error);
}

}  // namespace
