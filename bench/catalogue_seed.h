#pragma once

// A large catalogue written straight into a server's database in one transaction, so that
// seeding does not dominate a benchmark run. Product i has the barcode 6000000000000 + i and the
// name "Product <random> <i>"; stock is plentiful and prices vary. Like a shop's, the products
// are spread at random over a few categories and vendors (seeded here too).

#include <string>
#include <vector>

namespace bench {

inline constexpr long long kFirstBarcode = 6000000000000LL;
inline constexpr int kCategoryCount = 40;
inline constexpr int kVendorCount = 15;

// Answers the ids of the new products, in the order written.
std::vector<std::string> seedProducts(const std::string& dbPath, int count);

}  // namespace bench
