#include "id_card_pdf.h"

#include "image_to_png.h"
#include "pdf_document.h"

#include <orvanta/data_url.h>

#include <iostream>

namespace orvanta::server::staff {

namespace {

using pdf::Align;
using pdf::Colour;
using pdf::mm;
using pdf::TextStyle;

constexpr Colour kBand{0.13, 0.20, 0.33};
constexpr Colour kWhite{1, 1, 1};
constexpr Colour kInk{0.10, 0.10, 0.12};
constexpr Colour kMuted{0.38, 0.40, 0.45};

// The stored logo, whatever picture type the settings took, as PNG for the card. A logo that
// cannot be read is left out, with one line in the log to say why the card has none.
std::optional<std::string> pngLogo(const std::optional<std::string>& logoUrl) {
  if (!logoUrl || logoUrl->empty()) return std::nullopt;
  const auto decoded = decodeDataUrl(*logoUrl);
  std::optional<std::string> png =
      decoded ? pdf::imageToPng(decoded->mediaType, decoded->bytes) : std::nullopt;
  if (!png) std::cerr << "[id-card] the business logo could not be read; left out" << std::endl;
  return png;
}

}  // namespace

std::string renderIdCardPdf(const IdCard& card) {
  pdf::PdfDocument doc(mm(85.6), mm(54));
  doc.setTitle("ID card " + card.staffCode);
  const double w = doc.width();
  const double pad = mm(4);

  // Business band across the top, with the logo at its left when one is stored.
  const double bandHeight = mm(13);
  doc.fillRect(0, 0, w, bandHeight, kBand);
  double nameX = pad;
  if (auto logo = pngLogo(card.logoUrl)) {
    const double logoBox = bandHeight - mm(3);
    if (doc.png(*logo, pad, mm(1.5), logoBox, logoBox)) nameX += logoBox + mm(2.5);
  }
  const TextStyle business{.sizePt = 10, .bold = true, .colour = kWhite, .width = w - nameX - pad};
  const double businessHeight = doc.measure(card.businessName, business).second;
  doc.text(card.businessName, nameX, (bandHeight - businessHeight) / 2, business);

  // Who the card belongs to.
  double y = bandHeight + mm(3);
  y += doc.text(card.staffName, pad, y,
                TextStyle{.sizePt = 11, .bold = true, .colour = kInk, .width = w - 2 * pad});
  doc.text(card.roleLabel, pad, y + mm(0.5),
           TextStyle{.sizePt = 7.5, .colour = kMuted, .width = w - 2 * pad});

  // The code the attendance scanner reads, as bars and as text.
  const double codeTextHeight = mm(4);
  const double barsHeight = mm(11);
  const double barsY = doc.height() - pad - codeTextHeight - barsHeight;
  doc.code128(card.staffCode, pad, barsY, w - 2 * pad, barsHeight);
  doc.text(
      card.staffCode, pad, barsY + barsHeight + mm(0.5),
      TextStyle{
          .sizePt = 8, .bold = true, .colour = kInk, .align = Align::Centre, .width = w - 2 * pad});
  return doc.finish();
}

}  // namespace orvanta::server::staff
