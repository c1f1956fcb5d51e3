#pragma once

#include <QCoro/QCoroTask>

#include <optional>

#include "api/api_client.h"
#include "models/product_list.h"
#include "models/product_search_index.h"

namespace orvanta {

// The product list answer as the sell screen keeps it: a whole list comes already indexed, a
// delta as the products changed and the ids removed.
struct CatalogueAnswer {
  ProductList list;  // without its products when whole is set
  std::optional<ProductSearchIndex> whole;
};

// Whether the list is asked for compressed. Over a network the answer is many times smaller
// compressed; from the server on this PC compressing and decompressing only cost time.
enum class Compression { WhenRemote, Always };

// Reads the product list (with `since`, only what changed since that version). A large one is
// read on a worker while it arrives: a large catalogue takes seconds to read and index, and
// neither the whole answer nor a list beside the index is ever held. A small one (a delta) is
// read here once it is all in. Refusals throw ApiException "Could not load
// the products."; a malformed answer throws as readProductList does. A compressed answer is
// decompressed by the reader too, never on the interface thread.
QCoro::Task<CatalogueAnswer> readCatalogue(const ApiClient& api, std::optional<qint64> since,
                                           Compression compression = Compression::WhenRemote);

}  // namespace orvanta
