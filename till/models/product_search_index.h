#pragma once

#include "models.h"
#include "product_list.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <iterator>
#include <memory>
#include <vector>

namespace orvanta {

// The catalogue as the sell screen searches and scans it, in the backend's order (lower-cased
// name, name, id). Rows are positions in that order.
//
// The products are kept in blocks of a few hundred, each with its search keys (the names in
// lower case and the barcodes as one text, so a search runs through a block in one pass). A
// delta rewrites only the blocks its products leave or join, so applying one costs about the
// same for a catalogue of 1,000 or 200,000 products; building from a whole list is for a worker.
class ProductSearchIndex {
 public:
  ProductSearchIndex();
  // From a whole list already in the backend's order.
  explicit ProductSearchIndex(QList<Product> products);
  // The same one product at a time, as a list is read (on a worker): products appended in the
  // backend's order, then finishAppending() once before the index is used.
  void append(Product product);
  void finishAppending();
  ~ProductSearchIndex();
  ProductSearchIndex(ProductSearchIndex&&) noexcept;
  ProductSearchIndex& operator=(ProductSearchIndex&&) noexcept;
  ProductSearchIndex(const ProductSearchIndex&) = delete;
  ProductSearchIndex& operator=(const ProductSearchIndex&) = delete;

  qsizetype size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }
  const Product& operator[](qsizetype row) const;
  const Product& first() const { return (*this)[0]; }

  // The first product in the order with this barcode; null when none has it.
  const Product* byBarcode(const QString& code) const;
  // The product a scale label's item code names (as canonicalItemCode gives it); null when none.
  const Product* byScaleItemCode(const QString& code) const;
  // The product with this id; null when none has it.
  const Product* byId(const QString& id) const;

  // Whether the product at `row` matches a search text: its name in lower case or its barcode
  // contains `query` (already in lower case).
  bool matches(qsizetype row, const QString& query) const;
  // The first row at or after `from` that matches `query`; size() when none does.
  qsizetype nextMatch(const QString& query, qsizetype from) const;

  // Removed and changed products leave; changed ones come back at their place in the order.
  void apply(const ProductList& delta);

  QList<Product> toList() const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Product;
    using difference_type = std::ptrdiff_t;
    using pointer = const Product*;
    using reference = const Product&;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    friend class ProductSearchIndex;
    const_iterator(const ProductSearchIndex* index, std::size_t block, qsizetype offset)
        : index_(index), block_(block), offset_(offset) {}
    const ProductSearchIndex* index_ = nullptr;
    std::size_t block_ = 0;
    qsizetype offset_ = 0;
  };
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, blocks_.size(), 0}; }

  friend bool operator==(const ProductSearchIndex& index, const QList<Product>& list);

 private:
  struct Block;

  // The block holding `row` and the row's place in it.
  std::pair<std::size_t, qsizetype> locate(qsizetype row) const;
  // Where a product of the given block sits in it; -1 when it is not there.
  qsizetype offsetIn(const Block& block, const QString& id) const;
  std::size_t blockFor(const Product& product) const;
  void addBarcode(const QString& code, const QString& id);
  void dropBarcode(const QString& code, const QString& id);
  void remove(const QString& id);
  void insert(const Product& product);
  void renumber();

  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<qsizetype> starts_;  // each block's first row
  qsizetype size_ = 0;
  QHash<QString, Block*> blockOfId_;
  // Barcodes are nearly always each on one product: the one id sits in a plain hash, and only
  // the further products of a barcode on several in a multi-hash, whose every entry costs a
  // block of its own.
  QHash<QString, QString> idOfBarcode_;
  QMultiHash<QString, QString> moreIdsOfBarcode_;
  // The backend keeps a scale item code on one product at most.
  QHash<QString, QString> idOfScaleCode_;
};

// Whether `a` comes before `b` in the backend's order: lower-cased (ASCII only) name, then
// name, then id, bytewise.
bool listedBefore(const Product& a, const Product& b);

}  // namespace orvanta
