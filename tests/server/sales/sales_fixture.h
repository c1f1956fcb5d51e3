/*
 * Sets up the shop that the sales tests share. Tests create products through the API, build cart
 * lines from the ids and read stock back from the product list. A derived SetUp must call this one
 * first.
 */
#pragma once

#include <gtest/gtest.h>

#include "db_peek.h"
#include "shop_test.h"
#include "test_server.h"

#include <map>
#include <string>

namespace orvanta::test {

// A set-up shop with a tax rate and a few products, signed in as the owner.
class SalesFixture : public ShopTest {
 protected:
  explicit SalesFixture(std::map<std::string, std::string> env = {}) : ShopTest(std::move(env)) {}

  // The base SetUp comes first because the update needs the settings table. The expected amounts
  // in the tests rest on this rate.
  void SetUp() override {
    ShopTest::SetUp();
    DbPeek(server.dbPath()).exec("UPDATE settings SET tax_rate = 7.5");
  }

  // A tracked product; answers its id.
  std::string product(const std::string& name, double price, double stock = 100,
                      nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json body = {{"name", name},           {"sellingPrice", price},
                           {"costPrice", price / 2}, {"stockQty", stock},
                           {"lowStockThreshold", 1}, {"unlimitedStock", false}};
    body.update(extra);
    return created("/api/products", body, "product")["id"];
  }

  // A missing product records a failure, since -1 is also a real stock after overselling.
  double stockOf(const std::string& id) {
    const Reply reply = server.get("/api/products", owner);
    for (const auto& p : reply.json["products"]) {
      if (p["id"] == id) return p["stockQty"].get<double>();
    }
    ADD_FAILURE() << "no product " << id << ": " << reply.status << " " << reply.body;
    return -1;
  }

  static nlohmann::json line(const std::string& id, int quantity) {
    return {{"productId", id}, {"quantity", quantity}};
  }
};

}  // namespace orvanta::test
