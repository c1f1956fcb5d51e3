#include <gtest/gtest.h>

#include "shop_test.h"
#include "test_server.h"

#include <orvanta/data_url.h>
#include <orvanta/receipt_escpos.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

using nlohmann::json;
using namespace orvanta::test;

namespace {

// A listening socket on a free loopback port standing in for a receipt printer.
class FakePrinter {
 public:
  FakePrinter() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
  }
  ~FakePrinter() { close(fd_); }

  int port() const { return port_; }

  // Accepts one connection and reads until the sender closes it.
  std::future<std::string> receiveOneJob() {
    return std::async(std::launch::async, [fd = fd_] {
      const int client = accept(fd, nullptr, nullptr);
      std::string bytes;
      char buffer[4096];
      for (ssize_t n; (n = read(client, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
      close(client);
      return bytes;
    });
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port with nothing listening on it.
int closedPort() {
  const FakePrinter gone;
  return gone.port();
}

class Printers : public ShopTest {
 protected:
  json create(const json& body) { return created("/api/printers", body, "printer"); }
  json list() { return server.get("/api/printers", owner).json["printers"]; }
};

TEST_F(Printers, ValidatesAndKeepsASingleDefault) {
  struct Case {
    json body;
    std::string message;
  };
  const std::vector<Case> refused = {
      {{{"name", " "}, {"type", "USB"}}, "Printer name is required."},
      {{{"name", "P"}, {"type", "SERIAL"}}, "Type must be one of USB, NETWORK, BLUETOOTH."},
      {{{"name", "P"}, {"type", "NETWORK"}, {"host", ""}, {"port", 9100}},
       "A network printer needs its IP address or host name."},
      {{{"name", "P"}, {"type", "NETWORK"}, {"host", "10.0.0.5"}, {"port", nullptr}},
       "Port must be a whole number from 1 to 65535."},
      {{{"name", "P"}, {"type", "NETWORK"}, {"host", "10.0.0.5"}, {"port", 70000}},
       "Port must be a whole number from 1 to 65535."},
  };
  for (const auto& c : refused) {
    const Reply reply = server.post("/api/printers", c.body, owner);
    EXPECT_EQ(reply.status, 400) << c.body.dump();
    EXPECT_EQ(reply.error(), c.message);
  }
  EXPECT_TRUE(list().empty());

  const json usb = create({{"name", "Front counter"},
                           {"type", "USB"},
                           {"host", nullptr},
                           {"port", nullptr},
                           {"address", "XP-58"},
                           {"isDefault", true}});
  EXPECT_EQ(usb["address"], "XP-58");
  EXPECT_EQ(usb["isDefault"], true);
  const json net = create({{"name", "Kitchen"},
                           {"type", "NETWORK"},
                           {"host", "192.168.1.50"},
                           {"port", 9100},
                           {"address", nullptr},
                           {"isDefault", true}});
  EXPECT_EQ(net["port"], 9100);

  json printers = list();
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0]["isDefault"], false);
  EXPECT_EQ(printers[1]["isDefault"], true);

  const std::string usbPath = "/api/printers/" + usb["id"].get<std::string>();
  const Reply made = server.put(usbPath, {{"isDefault", true}}, owner);
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(made.json["printer"]["name"], "Front counter");
  printers = list();
  EXPECT_EQ(printers[0]["isDefault"], true);
  EXPECT_EQ(printers[1]["isDefault"], false);

  EXPECT_EQ(server.put(usbPath, {{"type", "NETWORK"}}, owner).status, 400);  // no host yet
  EXPECT_EQ(server.del(usbPath, owner).status, 200);
  EXPECT_EQ(server.del(usbPath, owner).status, 404);
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(Printers, NetworkTestPrintSendsTheSampleReceiptByteForByte) {
  FakePrinter printer;
  auto received = printer.receiveOneJob();
  const json made = create({{"name", "Bar"},
                            {"type", "NETWORK"},
                            {"host", "127.0.0.1"},
                            {"port", printer.port()},
                            {"isDefault", false}});
  const Reply reply = server.post("/api/printers/" + made["id"].get<std::string>() + "/test",
                                  json::object(), owner);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json, json({{"ok", true}}));

  const std::string bytes = received.get();
  // The stamp is the server's "now": read it back from the third line and rebuild the sample.
  const auto lineStart = bytes.find('\n') + 1;
  const std::string createdAt = bytes.substr(lineStart, bytes.find('\n', lineStart) - lineStart);
  const json sample = {
      {"businessName", "Test Shop"},  // the business, not the software
      {"createdAt", createdAt},
      {"items", json::array({{{"quantity", 1}, {"name", "Test print"}, {"lineTotal", 0}}})},
      {"subtotal", 0},
      {"taxAmount", 0},
      {"discountAmount", 0},
      {"total", 0},
      {"paymentMethod", "CASH"},
      {"amountTendered", 0},
      {"changeDue", 0},
      {"cashierName", "Owner"},
      {"currencySymbol", "\u20A6"},
  };
  EXPECT_EQ(bytes, orvanta::buildReceiptEscPos(sample));
  EXPECT_NE(bytes.find("1 x Test print          NGN 0.00\n"), std::string::npos);
  EXPECT_EQ(createdAt.size(), std::string("2025-03-07 14:05").size()) << createdAt;
}

TEST_F(Printers, RollWidthAndTheDrawerForCardSalesAreSettingsOfThePrinter) {
  const json made = create({{"name", "Till"}, {"type", "USB"}, {"address", "XP-58"}});
  EXPECT_EQ(made["paperColumns"], 32);
  EXPECT_EQ(made["drawerForCardAndTransfer"], false);
  const std::string path = "/api/printers/" + made["id"].get<std::string>();
  const Reply wide =
      server.put(path, {{"paperColumns", 48}, {"drawerForCardAndTransfer", true}}, owner);
  ASSERT_EQ(wide.status, 200) << wide.body;
  EXPECT_EQ(wide.json["printer"]["paperColumns"], 48);
  EXPECT_EQ(wide.json["printer"]["drawerForCardAndTransfer"], true);
  for (const json& columns : {json(40), json("48"), json(0)}) {
    const Reply refused = server.put(path, {{"paperColumns", columns}}, owner);
    EXPECT_EQ(refused.status, 400) << columns;
    EXPECT_EQ(refused.error(), "Paper width must be 32 characters (58 mm) or 48 (80 mm).");
  }
  EXPECT_EQ(list()[0]["paperColumns"], 48);
}

// The till's own jobs for a network printer (a sale's receipt, a refund, a shift report) go out
// through the server, byte for byte, for anyone signed in.
TEST_F(Printers, AJobFromTheTillReachesANetworkPrinterByteForByte) {
  FakePrinter printer;
  auto received = printer.receiveOneJob();
  const json made = create({{"name", "Counter"},
                            {"type", "NETWORK"},
                            {"host", "127.0.0.1"},
                            {"port", printer.port()},
                            {"isDefault", true}});
  const std::string path = "/api/printers/" + made["id"].get<std::string>() + "/print";
  const std::string job = orvanta::buildReceiptEscPos({{"total", 1500}, {"paymentMethod", "CARD"}});
  const std::string cashier = server.signIn("FRONT_DESK").token;
  const Reply sent = server.post(path, {{"job", orvanta::base64Encode(job)}}, cashier);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(received.get(), job);

  for (const json& body : {json::object(), json{{"job", "not base64!"}}, json{{"job", ""}}}) {
    const Reply refused = server.post(path, body, cashier);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(refused.error(), "Send the print job as Base64 text in \"job\".");
  }
  EXPECT_EQ(
      server.post(path, {{"job", orvanta::base64Encode(std::string(300 * 1024, 'x'))}}, cashier)
          .status,
      400);
  EXPECT_EQ(server.post(path, {{"job", "QQ=="}}).status, 401);

  const int port = closedPort();
  const json dead =
      create({{"name", "Dead"}, {"type", "NETWORK"}, {"host", "127.0.0.1"}, {"port", port}});
  const Reply unreachable = server.post("/api/printers/" + dead["id"].get<std::string>() + "/print",
                                        {{"job", "QQ=="}}, cashier);
  EXPECT_EQ(unreachable.status, 502);
  EXPECT_EQ(unreachable.error(),
            "Could not reach the printer at 127.0.0.1:" + std::to_string(port) + ".");
  const json usb = create({{"name", "USB"}, {"type", "USB"}, {"address", "XP-58"}});
  const Reply local = server.post("/api/printers/" + usb["id"].get<std::string>() + "/print",
                                  {{"job", "QQ=="}}, cashier);
  EXPECT_EQ(local.status, 400);
  EXPECT_EQ(local.error(), "Only network printers print through the server.");
  EXPECT_EQ(server.post("/api/printers/nope/print", {{"job", "QQ=="}}, cashier).status, 404);
}

TEST_F(Printers, UnreachableAndNonNetworkPrintersAreReported) {
  const int port = closedPort();
  const json dead =
      create({{"name", "Dead"}, {"type", "NETWORK"}, {"host", "127.0.0.1"}, {"port", port}});
  const Reply unreachable = server.post("/api/printers/" + dead["id"].get<std::string>() + "/test",
                                        json::object(), owner);
  EXPECT_EQ(unreachable.status, 502);
  EXPECT_EQ(unreachable.error(),
            "Could not reach the printer at 127.0.0.1:" + std::to_string(port) + ".");

  const json usb = create({{"name", "USB"}, {"type", "USB"}, {"address", "XP-58"}});
  const Reply local =
      server.post("/api/printers/" + usb["id"].get<std::string>() + "/test", json::object(), owner);
  EXPECT_EQ(local.status, 400);
  EXPECT_EQ(local.error(), "Only network printers are tested by the server.");
  EXPECT_EQ(server.post("/api/printers/nope/test", json::object(), owner).status, 404);
}

TEST_F(Printers, EveryoneListsOnlyAdminsChange) {
  const json made = create({{"name", "Till"}, {"type", "USB"}, {"address", "XP-58"}});
  const std::string path = "/api/printers/" + made["id"].get<std::string>();
  const std::string frontDesk = server.signIn("FRONT_DESK").token;
  const std::string supervisor = server.signIn("SUPERVISOR").token;
  const std::string admin = server.signIn("ADMIN").token;
  EXPECT_EQ(server.get("/api/printers", frontDesk).status, 200);
  EXPECT_EQ(server.post("/api/printers", {{"name", "X"}, {"type", "USB"}}, supervisor).status, 403);
  EXPECT_EQ(server.put(path, {{"isDefault", true}}, supervisor).status, 403);
  EXPECT_EQ(server.post(path + "/test", json::object(), frontDesk).status, 403);
  EXPECT_EQ(server.del(path, frontDesk).status, 403);
  EXPECT_EQ(server.put(path, {{"isDefault", true}}, admin).status, 200);
  EXPECT_EQ(server.del(path, admin).status, 200);
}

}  // namespace
