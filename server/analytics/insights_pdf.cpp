#include "insights_pdf.h"

#include "pdf_document.h"

#include <orvanta/money.h>
#include <orvanta/numbers.h>

#include <array>
#include <cmath>
#include <optional>

namespace orvanta::server::analytics {

namespace {

using nlohmann::json;
using pdf::Align;
using pdf::Colour;
using pdf::TextStyle;

constexpr Colour kInk{0.10, 0.10, 0.12};
constexpr Colour kMuted{0.40, 0.42, 0.47};
constexpr Colour kRule{0.82, 0.84, 0.88};
constexpr Colour kGood{0.08, 0.50, 0.28};
constexpr Colour kBad{0.75, 0.16, 0.16};
constexpr Colour kWarn{0.70, 0.42, 0.02};
constexpr Colour kCardFill{0.96, 0.97, 0.98};

constexpr double kPageW = 595.28;  // A4
constexpr double kPageH = 841.89;
constexpr double kMargin = 48;
constexpr double kContentW = kPageW - 2 * kMargin;

// Whole quantities without decimals, fractions as they are.
std::string quantityText(double q) {
  if (std::isfinite(q) && std::floor(q) == q && std::fabs(q) < 1e15) {
    return std::to_string(static_cast<long long>(q));
  }
  return formatShortest(q);
}

double number(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string text(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string lastSoldText(const json& item) {
  const std::string at = text(item, "lastSoldAt");
  if (at.size() < 16) return "never sold";
  std::string shown = at.substr(0, 16);
  shown[10] = ' ';
  return "last sold " + shown;
}

class ReportWriter {
 public:
  explicit ReportWriter(pdf::PdfDocument& doc) : doc_(doc) {}

  double y() const { return y_; }
  void advance(double by) { y_ += by; }

  // Starts a new page when `needed` points do not fit below the cursor.
  void reserve(double needed) {
    if (y_ + needed <= kPageH - kMargin) return;
    doc_.newPage();
    y_ = kMargin;
  }

  void line(std::string_view s, const TextStyle& style) {
    reserve(style.sizePt * 1.6);
    y_ += doc_.text(s, kMargin, y_, style);
  }

  void heading(std::string_view s) {
    reserve(60);  // keep a heading together with its first rows
    y_ += 10;
    y_ += doc_.text(s, kMargin, y_, TextStyle{.sizePt = 13, .bold = true, .colour = kInk});
    y_ += 4;
    doc_.line(kMargin, y_, kMargin + kContentW, y_, 0.8, kRule);
    y_ += 6;
  }

  // A row with a left text (and an optional small line under it) and a right-aligned value.
  void row(std::string_view left, std::string_view under, std::string_view right,
           Colour rightColour) {
    reserve(30);
    const double rightW = 140;
    const double h = doc_.text(
        left, kMargin, y_, TextStyle{.sizePt = 10, .colour = kInk, .width = kContentW - rightW});
    doc_.text(right, kMargin + kContentW - rightW, y_,
              TextStyle{.sizePt = 10,
                        .bold = true,
                        .colour = rightColour,
                        .align = Align::Right,
                        .width = rightW});
    y_ += h;
    if (!under.empty()) {
      y_ += doc_.text(under, kMargin, y_, TextStyle{.sizePt = 8, .colour = kMuted});
    }
    y_ += 5;
  }

  void statCards(const std::array<std::array<std::string, 4>, 3>& cards,
                 const std::array<std::optional<double>, 3>& changes) {
    const double gap = 10;
    const double cardW = (kContentW - 2 * gap) / 3;
    const double cardH = 78;
    reserve(cardH + 10);
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const double x = kMargin + static_cast<double>(i) * (cardW + gap);
      doc_.fillRect(x, y_, cardW, cardH, kCardFill);
      const double inner = cardW - 16;
      double cy = y_ + 8;
      cy += doc_.text(cards[i][0], x + 8, cy,
                      TextStyle{.sizePt = 9, .colour = kMuted, .width = inner});
      cy += 2;
      cy += doc_.text(cards[i][1], x + 8, cy,
                      TextStyle{.sizePt = 15, .bold = true, .colour = kInk, .width = inner});
      cy += 2;
      cy += doc_.text(cards[i][2], x + 8, cy,
                      TextStyle{.sizePt = 8, .colour = kMuted, .width = inner});
      if (changes[i]) {
        const double change = *changes[i];
        doc_.text(
            cards[i][3], x + 8, cy + 2,
            TextStyle{
                .sizePt = 9, .bold = true, .colour = change >= 0 ? kGood : kBad, .width = inner});
      }
    }
    y_ += cardH + 10;
  }

 private:
  pdf::PdfDocument& doc_;
  double y_ = kMargin;
};

std::optional<double> change(const json& overview, const char* key) {
  const auto pc = overview.find("percentChange");
  if (pc == overview.end() || !pc->is_object()) return std::nullopt;
  const auto it = pc->find(key);
  if (it == pc->end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

constexpr const char* kNetOfReturns = "Sales, profit and quantities sold are net of returns.";

std::string changeText(std::optional<double> value) {
  if (!value) return {};
  return (*value >= 0 ? "+" : "") + quantityText(*value) + "% vs yesterday";
}

}  // namespace

std::string renderInsightsPdf(const InsightsReportHeader& header, const json& overview,
                              const json& products) {
  pdf::PdfDocument doc(kPageW, kPageH);
  doc.setTitle("Sales & insights — " + header.businessName);
  ReportWriter out(doc);

  out.line("Sales & insights", TextStyle{.sizePt = 20, .bold = true, .colour = kInk});
  out.advance(2);
  out.line(header.businessName, TextStyle{.sizePt = 12, .colour = kInk, .width = kContentW});
  out.line("Period: last " + std::to_string(header.days) + " days (" + header.periodFrom + " to " +
               header.periodTo + ")",
           TextStyle{.sizePt = 9, .colour = kMuted});
  out.line("Generated " + header.generatedAt, TextStyle{.sizePt = 9, .colour = kMuted});
  out.line(kNetOfReturns, TextStyle{.sizePt = 9, .colour = kMuted});
  out.advance(6);

  const json today = overview.value("today", json::object());
  const json yesterday = overview.value("yesterday", json::object());
  const std::string& cur = header.currencySymbol;
  const auto salesChange = change(overview, "sales");
  const auto profitChange = change(overview, "profit");
  out.heading("Today at a glance");
  out.statCards(
      {{{"Sales today", money(number(today, "netSales"), cur),
         "vs " + money(number(yesterday, "netSales"), cur) + " yesterday", changeText(salesChange)},
        {"Profit today", money(number(today, "profit"), cur),
         "vs " + money(number(yesterday, "profit"), cur) + " yesterday", changeText(profitChange)},
        {"Transactions", quantityText(number(today, "transactionCount")),
         "vs " + quantityText(number(yesterday, "transactionCount")) + " yesterday", ""}}},
      {salesChange, profitChange, std::nullopt});

  auto productList = [&](const char* title, const char* key, Colour qtyColour) {
    out.heading(title);
    const auto list = products.find(key);
    if (list == products.end() || !list->is_array() || list->empty()) {
      out.line("Nothing here yet.", TextStyle{.sizePt = 10, .colour = kMuted});
      return;
    }
    for (const json& item : *list) {
      out.row(text(item, "name"), lastSoldText(item),
              quantityText(number(item, "qtySold")) + " sold", qtyColour);
    }
  };
  productList("Top-selling products", "topProducts", kGood);
  productList("Slow movers — plan a clearance or reorder", "lowDemand", kMuted);

  out.heading("Low stock");
  const auto low = products.find("lowStock");
  if (low == products.end() || !low->is_array() || low->empty()) {
    out.line("Nothing is low on stock.", TextStyle{.sizePt = 10, .colour = kMuted});
  } else {
    for (const json& item : *low) {
      out.row(text(item, "name"), "", quantityText(number(item, "stockQty")) + " left", kWarn);
    }
  }
  return doc.finish();
}

}  // namespace orvanta::server::analytics
