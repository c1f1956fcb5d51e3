/*
 * Draws PDF pages with cairo, and text with pango, into a string held by the document. The
 * constructor takes the process-wide render lock and keeps it until the destructor, so drawing
 * needs no locking of its own, and one thread must not make a second document while its first is
 * alive. Cairo streams its output through appendBytes into the document's own buffer. finish()
 * closes that stream and hands the buffer over; it must come last, since it also gives up the
 * drawing context.
 */
#include "pdf_document.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace orvanta::server::pdf {

namespace {

// One font map for the whole process, used only under the render lock: pango's font maps are
// not safe to share between threads, and one map per request thread would load fontconfig's
// data again for every worker.
std::mutex& renderLock() {
  static std::mutex lock;
  return lock;
}

PangoFontMap* sharedFontMap() {
  static PangoFontMap* map = pango_cairo_font_map_new();
  return map;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct PngReader {
  std::string_view bytes;
  std::size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // The offset never passes the size, so the subtraction cannot wrap. A short read puts cairo's
  // image into an error state, which png() turns into false.
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// Width and height from the IHDR chunk, so that an image claiming huge dimensions is refused
// before cairo allocates its pixels.
bool pngSizeIsReasonable(std::string_view bytes) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, then
  // width at 16 and height at 20.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // PNG numbers are big-endian: 00 00 02 00 gives 512. The cast keeps bytes above 127 from being
    // sign-extended.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  const std::uint32_t w = be32(16);
  const std::uint32_t h = be32(20);
  // Refusing zero also keeps png() from dividing by it. At four bytes a pixel, the largest
  // accepted picture takes 64 MiB.
  return w > 0 && h > 0 && w <= 4096 && h <= 4096;
}

void setColour(cairo_t* cr, Colour c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Owns the pango layout of one string. Drawing and measuring both build it from the same style, so
// measured sizes match what is drawn.
class Layout {
 public:
  Layout(cairo_t* cr, std::string_view text, const TextStyle& style) {
    PangoContext* context = pango_font_map_create_context(sharedFontMap());
    pango_cairo_update_context(cr, context);
    layout_ = pango_layout_new(context);
    g_object_unref(context);

    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    // An absolute size bypasses the font map's resolution, so 10 means 10 points on the page,
    // passed as 10 * 1024 pango units.
    pango_font_description_set_absolute_size(font, style.sizePt * PANGO_SCALE);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);

    // The length is passed because a string_view need not end in a null byte.
    pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    // Without a width, pango keeps its unlimited line, and wrapping, ellipsis and alignment stay
    // unset.
    if (style.width > 0) {
      pango_layout_set_width(layout_, static_cast<int>(style.width * PANGO_SCALE));
      if (style.wrap) {
        // Breaks between words, and inside a word only when it is too long for a line.
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
      } else {
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
      }
      switch (style.align) {
        case Align::Left:
          pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
          break;
        case Align::Centre:
          pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER);
          break;
        case Align::Right:
          pango_layout_set_alignment(layout_, PANGO_ALIGN_RIGHT);
          break;
      }
    }
  }
  ~Layout() { g_object_unref(layout_); }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  PangoLayout* get() const { return layout_; }
  std::pair<double, double> size() const {
    int w = 0;
    int h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return {static_cast<double>(w) / PANGO_SCALE, static_cast<double>(h) / PANGO_SCALE};
  }

 private:
  PangoLayout* layout_ = nullptr;
};

}  // namespace

// Holds the render lock for as long as the document lives. It is the first member declared, so it
// is released last, after the cairo objects are gone.
struct PdfDocument::Guard {
  std::unique_lock<std::mutex> lock{renderLock()};
};

PdfDocument::PdfDocument(double widthPt, double heightPt)
    : guard_(std::make_unique<Guard>()), width_(widthPt), height_(heightPt) {
  // Cairo keeps the address of bytes_, so the document has to stay where it was made.
  surface_ = cairo_pdf_surface_create_for_stream(appendBytes, &bytes_, widthPt, heightPt);
  cr_ = cairo_create(surface_);
}

PdfDocument::~PdfDocument() {
  // Both are null after finish(). Otherwise destroying the surface may still write to bytes_,
  // which outlives this body.
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void PdfDocument::setTitle(const std::string& title) {
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Orvanta");
}

double PdfDocument::text(std::string_view text, double x, double y, const TextStyle& style) {
  Layout layout(cr_, text, style);
  setColour(cr_, style.colour);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout.get());
  return layout.size().second;
}

std::pair<double, double> PdfDocument::measure(std::string_view text, const TextStyle& style) {
  return Layout(cr_, text, style).size();
}

void PdfDocument::fillRect(double x, double y, double w, double h, Colour colour) {
  setColour(cr_, colour);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
}

void PdfDocument::line(double x1, double y1, double x2, double y2, double widthPt, Colour colour) {
  setColour(cr_, colour);
  cairo_set_line_width(cr_, widthPt);
  cairo_move_to(cr_, x1, y1);
  cairo_line_to(cr_, x2, y2);
  cairo_stroke(cr_);
}

bool PdfDocument::png(std::string_view bytes, double x, double y, double maxW, double maxH) {
  if (!pngSizeIsReasonable(bytes)) return false;
  PngReader reader{bytes};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  const double w = cairo_image_surface_get_width(image);
  const double h = cairo_image_surface_get_height(image);
  // The tighter side decides, and small pictures grow too. A 200x100 picture in a 100x100 box gets
  // scale 0.5, so it is 50 high and starts 25 below y.
  const double scale = std::min(maxW / w, maxH / h);
  cairo_save(cr_);
  cairo_translate(cr_, x, y + (maxH - h * scale) / 2);
  cairo_scale(cr_, scale, scale);
  cairo_set_source_surface(cr_, image, 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(image);
  return true;
}

void PdfDocument::code128(std::string_view code, double x, double y, double w, double h) {
  // Ten modules of quiet zone on each side; the writer's margin counts both sides together.
  const ZXing::BitMatrix bars = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                                    .setMargin(20)
                                    .encode(std::string(code), 1, 1);
  // The count includes the quiet zones, so they fall inside w: 100 modules across 200 points are 2
  // points each.
  const int modules = bars.width();
  if (modules <= 0) throw std::invalid_argument("empty barcode");
  const double moduleWidth = w / modules;

  fillRect(x, y, w, h, Colour{1, 1, 1});
  setColour(cr_, Colour{0, 0, 0});
  for (int i = 0; i < modules;) {
    if (!bars.get(i, 0)) {
      ++i;
      continue;
    }
    int end = i;
    while (end < modules && bars.get(end, 0)) ++end;
    // Neighbouring black modules become one rectangle, as separate ones could show hairline gaps.
    // Modules 3 and 4 at 2 points each start at x + 6 and are 4 wide.
    cairo_rectangle(cr_, x + i * moduleWidth, y, (end - i) * moduleWidth, h);
    i = end;
  }
  cairo_fill(cr_);
}

void PdfDocument::newPage() {
  cairo_show_page(cr_);
}

std::string PdfDocument::finish() {
  if (finished_) throw std::logic_error("PDF already finished");
  finished_ = true;
  cairo_destroy(cr_);
  cr_ = nullptr;
  // Finishing writes out what is left of the PDF, so the status is read only afterwards, and
  // before the surface is destroyed.
  cairo_surface_finish(surface_);
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("PDF rendering failed: ") +
                             cairo_status_to_string(status));
  }
  return std::move(bytes_);
}

}  // namespace orvanta::server::pdf
