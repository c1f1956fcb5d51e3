#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <orvanta/data_url.h>

#include <regex>
#include <sstream>

#include "hr_test_tools.h"
#include "test_server.h"

using nlohmann::json;
using orvanta::test::Reply;
using orvanta::test::SignedIn;
using orvanta::test::TestServer;

namespace {

// A 2 × 2 red PNG, to stand in for a business logo.
const std::string kTinyPng = std::string(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
    "\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a"
    "\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
    "\x44\x0c\x10\x0a\x00\x1f\xee\x03\xfd\x8b\x5f\x14\xd4\x00\x00\x00"
    "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);

// Renders the first page in grey at 300 dpi and answers what a Code 128 reader finds on it.
std::string decodeBarcode(const std::string& folder, const std::string& pdf) {
  const std::string base = folder + "/card";
  orvanta::test::writeFile(base + ".pdf", pdf);
  orvanta::test::commandOutput("pdftoppm -r 300 -gray -singlefile '" + base + ".pdf' '" + base +
                               "' 2>/dev/null");
  std::istringstream image(orvanta::test::readFile(base + ".pgm"));
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  image >> magic >> width >> height >> maxValue;
  image.get();
  if (magic != "P5" || width <= 0 || height <= 0) return "(no image)";
  std::string pixels(static_cast<std::size_t>(width) * height, '\0');
  image.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::Code128);
  const ZXing::Result result = ZXing::ReadBarcode(
      {reinterpret_cast<const uint8_t*>(pixels.data()), width, height, ZXing::ImageFormat::Lum},
      hints);
  return result.isValid() ? result.text() : "(nothing decoded)";
}

TEST(IdCard, IsOneBankCardSizedPageWhoseBarcodeScansBackToTheCode) {
  TestServer server;
  const SignedIn owner = server.setupAndLogin();
  // A logo in the settings is drawn on the card; it must not get in the way of the bars.
  orvanta::test::Sql(server.dbPath())
      .exec("UPDATE settings SET logo_url = '" + orvanta::makeDataUrl("image/png", kTinyPng) + "'");
  server.post("/api/staff",
              {{"name", "Ada"},
               {"email", "ada@example.com"},
               {"password", "secret1"},
               {"role", "DATA_ENTRY"}},
              owner.token);
  const Reply created = server.post("/api/staff",
                                    {{"name", "Ngozi Ọkọnkwọ"},
                                     {"email", "ngozi@example.com"},
                                     {"password", "secret1"},
                                     {"role", "FRONT_DESK"}},
                                    owner.token);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json["staff"]["id"];
  const std::string code = created.json["staff"]["staffCode"];
  ASSERT_EQ(code, "EMP-003");

  const Reply card = server.get("/api/payroll/id-card/" + id, owner.token);
  ASSERT_EQ(card.status, 200) << card.body;
  EXPECT_NE(card.contentType.find("application/pdf"), std::string::npos);
  ASSERT_EQ(card.body.rfind("%PDF-", 0), 0u);

  // 85.6 × 54 mm in points.
  std::smatch box;
  ASSERT_TRUE(std::regex_search(
      card.body, box, std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])")));
  EXPECT_NEAR(std::stod(box[1]), 242.65, 0.05);
  EXPECT_NEAR(std::stod(box[2]), 153.07, 0.05);
  const std::regex page(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(std::distance(std::sregex_iterator(card.body.begin(), card.body.end(), page),
                          std::sregex_iterator()),
            1);

  if (!orvanta::test::toolAvailable("pdftoppm") || !orvanta::test::toolAvailable("pdftotext")) {
    GTEST_SKIP()
        << "poppler-utils (pdftoppm, pdftotext) not installed: barcode and text not checked";
  }
  EXPECT_EQ(decodeBarcode(server.folder(), card.body), code);
  const std::string text = orvanta::test::pdfText(server.folder(), card.body);
  for (const std::string& expected : {std::string("Test Shop"), std::string("Ngozi Ọkọnkwọ"),
                                      std::string("Front desk clerk"), code}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }
}

TEST(IdCard, UnknownOrDeletedStaffHaveNoCard) {
  TestServer server;
  const SignedIn owner = server.setupAndLogin();
  const Reply missing = server.get("/api/payroll/id-card/nobody", owner.token);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.error(), "Staff member not found.");

  const Reply created = server.post("/api/staff",
                                    {{"name", "Ada"},
                                     {"email", "ada@example.com"},
                                     {"password", "secret1"},
                                     {"role", "FRONT_DESK"}},
                                    owner.token);
  const std::string id = created.json["staff"]["id"];
  ASSERT_EQ(server.del("/api/staff/" + id, owner.token).status, 200);
  EXPECT_EQ(server.get("/api/payroll/id-card/" + id, owner.token).status, 404);
}

}  // namespace
