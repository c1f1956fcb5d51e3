#include "product_search_index.h"

#include <QByteArray>

#include <algorithm>

namespace orvanta {

namespace {

// A block is rewritten whole when a product joins or leaves it: small enough for that to be
// quick, large enough that the list of blocks stays short. It splits at twice this.
constexpr qsizetype kBlockSize = 512;

// Ends each product's part of the search keys; a search text holding it takes the slow road.
constexpr QChar kKeyEnd(0xFFFF);

QByteArray orderKey(const QString& name) {
  QByteArray bytes = name.toUtf8();
  for (char& c : bytes) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return bytes;
}

bool matchesSlowly(const Product& product, const QString& query) {
  return product.name.toLower().contains(query) ||
         (product.barcode && product.barcode->contains(query));
}

}  // namespace

bool listedBefore(const Product& a, const Product& b) {
  const QByteArray keyA = orderKey(a.name);
  const QByteArray keyB = orderKey(b.name);
  if (keyA != keyB) return keyA < keyB;
  const QByteArray nameA = a.name.toUtf8();
  const QByteArray nameB = b.name.toUtf8();
  if (nameA != nameB) return nameA < nameB;
  return a.id.toUtf8() < b.id.toUtf8();
}

struct ProductSearchIndex::Block {
  QList<Product> products;
  // Every product's name in lower case and its barcode as stored, each followed by kKeyEnd.
  QString keys;
  QList<qint32> keyStarts;  // where each product's part begins
  std::size_t ordinal = 0;
  bool dirty = true;

  void reindex() {
    keys.clear();
    keyStarts.clear();
    keyStarts.reserve(products.size());
    for (const Product& product : std::as_const(products)) {
      keyStarts.append(static_cast<qint32>(keys.size()));
      keys += product.name.toLower();
      keys += kKeyEnd;
      if (product.barcode) keys += *product.barcode;
      keys += kKeyEnd;
    }
    keys.squeeze();
    dirty = false;
  }

  QStringView keysOf(qsizetype offset) const {
    const qsizetype end = offset + 1 < keyStarts.size() ? keyStarts[offset + 1] : keys.size();
    return QStringView(keys).sliced(keyStarts[offset], end - keyStarts[offset]);
  }
};

ProductSearchIndex::ProductSearchIndex() = default;
ProductSearchIndex::~ProductSearchIndex() = default;
ProductSearchIndex::ProductSearchIndex(ProductSearchIndex&&) noexcept = default;
ProductSearchIndex& ProductSearchIndex::operator=(ProductSearchIndex&&) noexcept = default;

ProductSearchIndex::ProductSearchIndex(QList<Product> products) {
  blockOfId_.reserve(products.size());
  idOfBarcode_.reserve(products.size());
  for (Product& product : products) append(std::move(product));
  finishAppending();
}

void ProductSearchIndex::append(Product product) {
  if (blocks_.empty() || blocks_.back()->products.size() == kBlockSize) {
    // A full block is indexed now, while the rest of the list is still arriving.
    if (!blocks_.empty()) blocks_.back()->reindex();
    blocks_.push_back(std::make_unique<Block>());
    blocks_.back()->products.reserve(kBlockSize);
  }
  Block* block = blocks_.back().get();
  blockOfId_.insert(product.id, block);
  if (product.barcode) addBarcode(*product.barcode, product.id);
  if (product.scaleItemCode) idOfScaleCode_.insert(*product.scaleItemCode, product.id);
  block->products.append(std::move(product));
  ++size_;
}

void ProductSearchIndex::finishAppending() {
  for (const auto& block : blocks_) {
    if (block->dirty) block->reindex();
  }
  renumber();
}

std::pair<std::size_t, qsizetype> ProductSearchIndex::locate(qsizetype row) const {
  const auto after = std::upper_bound(starts_.cbegin(), starts_.cend(), row);
  const auto block = static_cast<std::size_t>(after - starts_.cbegin() - 1);
  return {block, row - starts_[block]};
}

const Product& ProductSearchIndex::operator[](qsizetype row) const {
  const auto [block, offset] = locate(row);
  return blocks_[block]->products[offset];
}

qsizetype ProductSearchIndex::offsetIn(const Block& block, const QString& id) const {
  for (qsizetype i = 0; i < block.products.size(); ++i) {
    if (block.products[i].id == id) return i;
  }
  return -1;
}

const Product* ProductSearchIndex::byId(const QString& id) const {
  const Block* block = blockOfId_.value(id);
  if (block == nullptr) return nullptr;
  const qsizetype offset = offsetIn(*block, id);
  return offset < 0 ? nullptr : &block->products[offset];
}

const Product* ProductSearchIndex::byBarcode(const QString& code) const {
  const Product* found = nullptr;
  qsizetype foundRow = size_;
  const auto consider = [&](const QString& id) {
    const Block* block = blockOfId_.value(id);
    if (block == nullptr) return;
    const qsizetype offset = offsetIn(*block, id);
    if (offset < 0) return;
    const qsizetype row = starts_[block->ordinal] + offset;
    if (row < foundRow) {
      foundRow = row;
      found = &block->products[offset];
    }
  };
  const auto first = idOfBarcode_.constFind(code);
  if (first == idOfBarcode_.cend()) return nullptr;
  consider(*first);
  for (auto it = moreIdsOfBarcode_.constFind(code);
       it != moreIdsOfBarcode_.cend() && it.key() == code; ++it) {
    consider(it.value());
  }
  return found;
}

const Product* ProductSearchIndex::byScaleItemCode(const QString& code) const {
  const auto id = idOfScaleCode_.constFind(code);
  return id == idOfScaleCode_.cend() ? nullptr : byId(*id);
}

void ProductSearchIndex::addBarcode(const QString& code, const QString& id) {
  const auto first = idOfBarcode_.constFind(code);
  if (first == idOfBarcode_.cend()) {
    idOfBarcode_.insert(code, id);
  } else {
    moreIdsOfBarcode_.insert(code, id);
  }
}

void ProductSearchIndex::dropBarcode(const QString& code, const QString& id) {
  const auto first = idOfBarcode_.find(code);
  if (first == idOfBarcode_.end()) return;
  if (*first != id) {
    moreIdsOfBarcode_.remove(code, id);
    return;
  }
  // The barcode's next product, if any, takes the plain hash's place.
  const auto next = moreIdsOfBarcode_.find(code);
  if (next == moreIdsOfBarcode_.end()) {
    idOfBarcode_.erase(first);
  } else {
    *first = next.value();
    moreIdsOfBarcode_.erase(next);
  }
}

bool ProductSearchIndex::matches(qsizetype row, const QString& query) const {
  const auto [block, offset] = locate(row);
  if (query.contains(kKeyEnd)) return matchesSlowly(blocks_[block]->products[offset], query);
  return blocks_[block]->keysOf(offset).contains(query);
}

qsizetype ProductSearchIndex::nextMatch(const QString& query, qsizetype from) const {
  if (from >= size_) return size_;
  if (query.isEmpty()) return from;
  const bool plain = !query.contains(kKeyEnd);
  auto [b, offset] = locate(from);
  for (; b < blocks_.size(); ++b, offset = 0) {
    const Block& block = *blocks_[b];
    if (!plain) {
      for (; offset < block.products.size(); ++offset) {
        if (matchesSlowly(block.products[offset], query)) return starts_[b] + offset;
      }
      continue;
    }
    // The keys end every product with kKeyEnd, which the text does not hold: a hit lies
    // within one product's part.
    const qsizetype at = block.keys.indexOf(query, block.keyStarts[offset]);
    if (at < 0) continue;
    const qsizetype local = std::upper_bound(block.keyStarts.cbegin(), block.keyStarts.cend(), at) -
                            block.keyStarts.cbegin() - 1;
    return starts_[b] + local;
  }
  return size_;
}

void ProductSearchIndex::remove(const QString& id) {
  Block* block = blockOfId_.take(id);
  if (block == nullptr) return;
  const qsizetype offset = offsetIn(*block, id);
  if (offset < 0) return;
  const Product& product = block->products[offset];
  if (product.barcode) dropBarcode(*product.barcode, id);
  if (product.scaleItemCode && idOfScaleCode_.value(*product.scaleItemCode) == id) {
    idOfScaleCode_.remove(*product.scaleItemCode);
  }
  block->products.removeAt(offset);
  block->dirty = true;
  --size_;
}

std::size_t ProductSearchIndex::blockFor(const Product& product) const {
  // The first block whose last product does not come before this one; else the last block.
  std::size_t low = 0;
  std::size_t high = blocks_.size() - 1;
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (listedBefore(blocks_[middle]->products.last(), product)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void ProductSearchIndex::insert(const Product& product) {
  if (blocks_.empty()) blocks_.push_back(std::make_unique<Block>());
  Block& block = *blocks_[blockFor(product)];
  const auto at =
      std::lower_bound(block.products.cbegin(), block.products.cend(), product, listedBefore);
  block.products.insert(at - block.products.cbegin(), product);
  blockOfId_.insert(product.id, &block);
  if (product.barcode) addBarcode(*product.barcode, product.id);
  if (product.scaleItemCode) idOfScaleCode_.insert(*product.scaleItemCode, product.id);
  block.dirty = true;
  ++size_;
}

void ProductSearchIndex::apply(const ProductList& delta) {
  for (const QString& id : delta.removed) remove(id);
  // A product named twice in one delta: the later one stands.
  QHash<QString, qsizetype> latest;
  for (qsizetype i = 0; i < delta.products.size(); ++i) latest.insert(delta.products[i].id, i);
  for (const Product& product : delta.products) remove(product.id);
  // Emptied blocks go before any product is placed: placing reads each block's last product.
  std::erase_if(blocks_,
                [](const std::unique_ptr<Block>& block) { return block->products.isEmpty(); });
  for (qsizetype i = 0; i < delta.products.size(); ++i) {
    if (latest.value(delta.products[i].id) == i) insert(delta.products[i]);
  }
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    Block& block = *blocks_[b];
    if (block.products.size() <= 2 * kBlockSize) continue;
    auto second = std::make_unique<Block>();
    const qsizetype half = block.products.size() / 2;
    second->products = block.products.sliced(half);
    block.products.resize(half);
    for (const Product& product : std::as_const(second->products))
      blockOfId_.insert(product.id, second.get());
    block.dirty = true;
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(second));
  }
  for (const auto& block : blocks_) {
    if (block->dirty) block->reindex();
  }
  renumber();
}

void ProductSearchIndex::renumber() {
  starts_.resize(blocks_.size());
  qsizetype row = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    blocks_[b]->ordinal = b;
    starts_[b] = row;
    row += blocks_[b]->products.size();
  }
  size_ = row;
}

QList<Product> ProductSearchIndex::toList() const {
  QList<Product> list;
  list.reserve(size_);
  for (const Product& product : *this) list.append(product);
  return list;
}

const Product& ProductSearchIndex::const_iterator::operator*() const {
  return index_->blocks_[block_]->products[offset_];
}

ProductSearchIndex::const_iterator& ProductSearchIndex::const_iterator::operator++() {
  if (++offset_ == index_->blocks_[block_]->products.size()) {
    ++block_;
    offset_ = 0;
  }
  return *this;
}

bool operator==(const ProductSearchIndex& index, const QList<Product>& list) {
  return index.size() == list.size() && std::equal(index.begin(), index.end(), list.cbegin());
}

}  // namespace orvanta
