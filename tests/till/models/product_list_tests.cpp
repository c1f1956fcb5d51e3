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

TEST(ProductList, BadAnswersFailInsteadOfLoadingPart) {
  for (const char* bad :
       {R"({})", R"({"products":{}})", R"([])", R"({"products":[{"name":"x"}]})"}) {
    EXPECT_THROW(readProductList(bad), RecordError) << bad;
  }
  EXPECT_THROW(readProductList(R"({"products":[)"), nlohmann::json::parse_error);
}

}  // namespace
