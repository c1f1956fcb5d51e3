// Creates staff, fetches their ID cards as PDF from the payroll route and inspects them with
// outside tools: poppler's command line programs for the page image, text and embedded pictures,
// and ZXing for the barcode. Where a logo matters, it is written into the settings by SQL before
// the card is fetched, as the card is drawn from what is stored then. Checks that need the poppler
// programs are skipped where these are missing. ZX_USE_UTF8 has to be defined before the ZXing
// header, which reads it.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <orvanta/data_url.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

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
  // With -gray and -singlefile the page lands in card.pgm, with no page number in the name.
  orvanta::test::commandOutput("pdftoppm -r 300 -gray -singlefile '" + base + ".pdf' '" + base +
                               "' 2>/dev/null");
  std::istringstream image(orvanta::test::readFile(base + ".pgm"));
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  image >> magic >> width >> height >> maxValue;
  // A single whitespace byte separates the PGM header from the pixels and >> leaves it unread;
  // without this every pixel would shift by one.
  image.get();
  if (magic != "P5" || width <= 0 || height <= 0) return "(no image)";
  // Grey means one byte per pixel; a card gives about 1011 × 638. Widening width first keeps the
  // product out of int.
  std::string pixels(static_cast<std::size_t>(width) * height, '\0');
  image.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::Code128);
  // ZXing only views the pixels, so the string has to stay alive through this call.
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
  // Ada only moves the numbering on: after the owner and Ada, Ngozi is third and gets EMP-003.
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
  // 85.6 / 25.4 * 72 = 242.65 and 54 / 25.4 * 72 = 153.07; the tolerance allows for rounding in
  // the file.
  EXPECT_NEAR(std::stod(box[1]), 242.65, 0.05);
  EXPECT_NEAR(std::stod(box[2]), 153.07, 0.05);
  // The [^s] keeps the /Pages tree node from being counted as a page.
  const std::regex page(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(std::distance(std::sregex_iterator(card.body.begin(), card.body.end(), page),
                          std::sregex_iterator()),
            1);

  // The size and page checks above need no tools, so they have run even where the rest is skipped.
  if (!orvanta::test::toolAvailable("pdftoppm") || !orvanta::test::toolAvailable("pdftotext")) {
    GTEST_SKIP()
        << "poppler-utils (pdftoppm, pdftotext) not installed: barcode and text not checked";
  }
  EXPECT_EQ(decodeBarcode(server.folder(), card.body), code);
  const std::string text = orvanta::test::pdfText(server.folder(), card.body);
  // The name has letters outside Latin-1, so finding it shows that they survive into the PDF's
  // text; the role appears by its label, not as FRONT_DESK.
  for (const std::string& expected : {std::string("Test Shop"), std::string("Ngozi Ọkọnkwọ"),
                                      std::string("Front desk clerk"), code}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }
}

// A small picture in another format, made with the same library the server reads with.
std::string encoded(const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
  gdk_pixbuf_fill(pixbuf, 0x2060c0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // The final nullptr ends the list of save options. On success the buffer belongs to the caller,
  // so it is copied and released with g_free.
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
  g_clear_error(&error);
  g_object_unref(pixbuf);
  // An empty result means the format could not be written here; the test asserts against it before
  // using the bytes.
  if (!saved) return {};
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// Every raster type the settings take is drawn on the card; a logo that cannot be read is left
// out, with one line in the server's log, and the card is still made.
TEST(IdCard, LogoOfEachStoredTypeIsDrawnAndAnUnreadableOneIsLeftOut) {
  if (!orvanta::test::toolAvailable("pdfimages")) GTEST_SKIP() << "poppler-utils not installed";
  TestServer server;
  const SignedIn owner = server.setupAndLogin();
  const std::string id = server
                             .post("/api/staff",
                                   {{"name", "Ada"},
                                    {"email", "ada@example.com"},
                                    {"password", "secret1"},
                                    {"role", "FRONT_DESK"}},
                                   owner.token)
                             .json["staff"]["id"];
  struct Case {
    std::string mediaType;
    std::string bytes;
    bool drawn;
  };
  const std::string jpeg = encoded("jpeg");
  const std::string webp = encoded("webp");
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(webp.empty());
  // The two bad logos fail in different ways: one has no picture data at all, the other is a JPEG
  // that starts correctly and stops after 20 bytes.
  const std::vector<Case> cases = {
      {"image/png", kTinyPng, true},
      {"image/jpeg", jpeg, true},
      {"image/webp", webp, true},
      {"image/png", "not a picture at all", false},
      {"image/jpeg", jpeg.substr(0, 20), false},
  };
  int leftOut = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mediaType + " " + std::to_string(c.bytes.size()) + " bytes");
    orvanta::test::Sql(server.dbPath())
        .exec("UPDATE settings SET logo_url = '" + orvanta::makeDataUrl(c.mediaType, c.bytes) +
              "'");
    const Reply card = server.get("/api/payroll/id-card/" + id, owner.token);
    ASSERT_EQ(card.status, 200) << card.body;
    const std::string pdf = server.folder() + "/logo.pdf";
    orvanta::test::writeFile(pdf, card.body);
    const std::string images =
        orvanta::test::commandOutput("pdfimages -list '" + pdf + "' 2>/dev/null");
    // pdfimages lists an embedded picture with the type image; the spaces around the word keep it
    // from matching inside another.
    EXPECT_EQ(images.find(" image ") != std::string::npos, c.drawn) << images;
    if (!c.drawn) ++leftOut;
  }
  const auto linesInLog = [&] {
    const std::string log = server.errorOutput();
    std::size_t lines = 0;
    for (std::size_t at = log.find("business logo could not be read"); at != std::string::npos;
         at = log.find("business logo could not be read", at + 1)) {
      ++lines;
    }
    return lines;
  };
  // The server's log is read on another thread: give it a moment to arrive.
  for (int i = 0; i < 100 && linesInLog() < static_cast<std::size_t>(leftOut); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // An exact match also fails if a readable logo is reported.
  EXPECT_EQ(linesInLog(), static_cast<std::size_t>(leftOut)) << server.errorOutput();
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
  // The id was issued by the server, so the 404 that follows comes from the deletion and not from
  // an unknown id.
  ASSERT_EQ(server.del("/api/staff/" + id, owner.token).status, 200);
  EXPECT_EQ(server.get("/api/payroll/id-card/" + id, owner.token).status, 404);
}

}  // namespace
