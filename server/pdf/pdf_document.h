#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace orvanta::server::pdf {

inline constexpr double kPointsPerMm = 72.0 / 25.4;
inline constexpr double mm(double millimetres) {
  return millimetres * kPointsPerMm;
}

struct Colour {
  double r = 0, g = 0, b = 0;
};

enum class Align { Left, Centre, Right };

// How one piece of text is set. Text is laid out by pango with a Unicode font, so names in any
// script and currency signs such as "₦" or "GH₵" come out as themselves.
struct TextStyle {
  double sizePt = 10;
  bool bold = false;
  Colour colour{};
  Align align = Align::Left;
  // Width of the box the text is set in; 0 means "as wide as the text". With a width, long text
  // is cut with an ellipsis unless `wrap` is set.
  double width = 0;
  bool wrap = false;
};

// A PDF being drawn in memory. Pages all have the size given at construction (points).
// Cairo and pango are only used under a process-wide lock, so documents may be made from any
// request thread.
class PdfDocument {
 public:
  PdfDocument(double widthPt, double heightPt);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  double width() const { return width_; }
  double height() const { return height_; }
  cairo_t* cairo() { return cr_; }

  void setTitle(const std::string& title);

  // Sets `text` with its top-left corner at (x, y); returns the height used.
  double text(std::string_view text, double x, double y, const TextStyle& style);
  // Size `text` would take without drawing it: {width, height}.
  std::pair<double, double> measure(std::string_view text, const TextStyle& style);

  void fillRect(double x, double y, double w, double h, Colour colour);
  void line(double x1, double y1, double x2, double y2, double widthPt, Colour colour);

  // Draws a PNG scaled to fit in the box (keeping its shape, centred vertically, at the box's
  // left). Returns false, drawing nothing, when the bytes are not a readable PNG.
  bool png(std::string_view bytes, double x, double y, double maxW, double maxH);

  // Draws `code` as a Code 128 barcode filling the box, quiet zones included.
  // Throws std::invalid_argument when the text cannot be encoded.
  void code128(std::string_view code, double x, double y, double w, double h);

  void newPage();
  // Ends the document and answers its bytes. Nothing may be drawn afterwards.
  std::string finish();

 private:
  struct Guard;
  std::unique_ptr<Guard> guard_;
  double width_;
  double height_;
  std::string bytes_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool finished_ = false;
};

}  // namespace orvanta::server::pdf
