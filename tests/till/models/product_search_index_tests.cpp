/*
 * Checks ProductSearchIndex against Model, a plain sorted list that is slow but simple. Both start
 * from the same sorted products and take the same deltas, and after each step expectSame compares
 * their order, searches, barcode lookups and id lookups. The deltas are random but seeded, and the
 * last steps empty the index and fill it again.
 */
#include <gtest/gtest.h>

#include "models/product_search_index.h"

#include <QSet>

#include <algorithm>
#include <random>

using orvanta::listedBefore;
using orvanta::ProductList;
using orvanta::ProductSearchIndex;

namespace {

Product product(int id, const QString& name, std::optional<QString> barcode) {
  Product p;
  // Pads the number to six digits, so 42 gives "id-000042" and ids sort as text in number order.
  p.id = QStringLiteral("id-%1").arg(id, 6, 10, QChar('0'));
  p.name = name;
  p.barcode = std::move(barcode);
  return p;
}

// The reference: a plain list kept in order by sorting, searched by reading every product.
struct Model {
  QList<Product> products;

  void apply(const ProductList& delta) {
    // Old records of removed and of changed products both go before the new ones are added. An id
    // in both lists therefore ends up present, with its changed record.
    products.removeIf([&](const Product& p) {
      return delta.removed.contains(p.id) ||
             std::any_of(delta.products.cbegin(), delta.products.cend(),
                         [&](const Product& changed) { return changed.id == p.id; });
    });
    products.append(delta.products);
    // std::sort may swap products that compare equal, so comparing row by row needs listedBefore
    // to settle ties itself.
    std::sort(products.begin(), products.end(), listedBefore);
  }

  QList<qsizetype> matches(const QString& query) const {
    QList<qsizetype> rows;
    for (qsizetype i = 0; i < products.size(); ++i) {
      const Product& p = products[i];
      // Only the name is lowered, so the query must already be lower case. An empty query matches
      // every product, and "77" finds both a barcode 775 and a name such as "Tea 177".
      if (p.name.toLower().contains(query) || (p.barcode && p.barcode->contains(query))) {
        rows.append(i);
      }
    }
    return rows;
  }
};

QList<qsizetype> matchesOf(const ProductSearchIndex& index, const QString& query) {
  QList<qsizetype> rows;
  // nextMatch gives the first matching row at or after the given one, and size() when there is
  // none. Going on from row + 1 keeps the loop from finding the same row again.
  for (qsizetype row = index.nextMatch(query, 0); row < index.size();
       row = index.nextMatch(query, row + 1)) {
    EXPECT_TRUE(index.matches(row, query)) << row;
    rows.append(row);
  }
  return rows;
}

void expectSame(const ProductSearchIndex& index, const Model& model, const char* step) {
  SCOPED_TRACE(step);
  // The later checks use the model's rows on the index, so a different size ends this comparison
  // at once.
  ASSERT_EQ(index.size(), model.products.size());
  EXPECT_TRUE(index == model.products);
  for (const QString& query :
       {QString(), QStringLiteral("tea"), QStringLiteral("milk 1"), QStringLiteral("77"),
        QStringLiteral("ọ̀"), QStringLiteral("a\uFFFF"), QStringLiteral("no such thing")}) {
    EXPECT_EQ(matchesOf(index, query), model.matches(query)) << query.toStdString();
  }
  // A scan finds the first product of its barcode in the order; ids find their product.
  for (const QString& code : {QStringLiteral("770"), QStringLiteral("771"), QStringLiteral("dup"),
                              QStringLiteral("none")}) {
    const auto first = std::find_if(model.products.cbegin(), model.products.cend(),
                                    [&](const Product& p) { return p.barcode == code; });
    const Product* found = index.byBarcode(code);
    if (first == model.products.cend()) {
      EXPECT_EQ(found, nullptr) << code.toStdString();
    } else {
      ASSERT_NE(found, nullptr) << code.toStdString();
      EXPECT_EQ(found->id, first->id) << code.toStdString();
    }
  }
  for (qsizetype i = 0; i < model.products.size(); i += 97) {
    const Product* byId = index.byId(model.products[i].id);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(*byId, model.products[i]);
    EXPECT_EQ(index[i], model.products[i]);
  }
}

TEST(ProductSearchIndex, DeltasLeaveTheSameListAndSearchesAsAFullRebuild) {
  // The fixed seed repeats the same draws on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  const QStringList words = {"Tea", "milk", "Bread", "Zinc", "Ọ̀gẹ̀dẹ̀", "yam", "TEA bags"};
  const auto name = [&](int n) {
    return words[static_cast<qsizetype>(random() % words.size())] + QStringLiteral(" %1").arg(n);
  };
  const auto barcode = [&](int n) -> std::optional<QString> {
    // About one product in five has no barcode, one in five shares "dup", and the rest get a
    // numbered code, such as 7712 for 12.
    switch (random() % 5) {
      case 0:
        return std::nullopt;
      case 1:
        return QStringLiteral("dup");  // shared by many products
      default:
        return QStringLiteral("77%1").arg(n);
    }
  };

  Model model;
  int nextId = 0;
  for (; nextId < 3000; ++nextId)
    model.products.append(product(nextId, name(nextId), barcode(nextId)));
  std::sort(model.products.begin(), model.products.end(), listedBefore);
  ProductSearchIndex index(model.products);
  expectSame(index, model, "built");

  for (int round = 0; round < 6; ++round) {
    ProductList delta;
    delta.delta = true;
    // Renames that move products across the order, removals, and new products; one round
    // puts 1,500 new products in one place, so blocks split.
    QSet<QString> picked;
    for (int i = 0; i < 40; ++i) {
      Product changed = model.products[static_cast<qsizetype>(random() % model.products.size())];
      if (picked.contains(changed.id)) continue;  // the server names a product once
      picked.insert(changed.id);
      changed.name = name(nextId++);
      // nextId has already moved on, so the name with 3000 goes with barcode number 3001.
      changed.barcode = barcode(nextId);
      // Changes a field that is neither searched nor looked up, so a stale record shows when whole
      // products are compared.
      changed.sellingPrice += 1;
      delta.products.append(changed);
    }
    for (int i = 0; i < 30; ++i) {
      // The draws may repeat an id or hit one that was changed above, so the index must cope with
      // both just as the model does.
      delta.removed.append(
          model.products[static_cast<qsizetype>(random() % model.products.size())].id);
    }
    const int added = round == 2 ? 1500 : 20;
    for (int i = 0; i < added; ++i, ++nextId) {
      // In round 2 the names run from "Milk 10" to "Milk 11499", so all of them match the query
      // "milk 1".
      delta.products.append(product(
          nextId, round == 2 ? QStringLiteral("Milk 1%1").arg(i) : name(nextId), barcode(nextId)));
    }
    index.apply(delta);
    model.apply(delta);
    expectSame(index, model, "after a delta");
  }

  // Everything removed, then a product again.
  ProductList all;
  all.delta = true;
  for (const Product& p : model.products) all.removed.append(p.id);
  index.apply(all);
  model.apply(all);
  expectSame(index, model, "emptied");
  EXPECT_EQ(index.begin(), index.end());
  ProductList one;
  one.delta = true;
  // The name and barcode match the queries "tea" and "770" in expectSame, so the refilled index
  // must find something, not just report no matches.
  one.products.append(product(nextId, QStringLiteral("Tea 1"), QStringLiteral("770")));
  index.apply(one);
  model.apply(one);
  expectSame(index, model, "refilled");
}

}  // namespace
