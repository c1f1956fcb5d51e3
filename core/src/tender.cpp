#include "orvanta/tender.h"

#include <algorithm>

#include "orvanta/numbers.h"

namespace orvanta {

SplitTender splitTender(double total, const std::vector<TenderPart>& parts) {
  SplitTender out;
  for (const auto& part : parts) {
    const double amount = round2(part.amount);
    out.applied.push_back(amount);
    if (part.method == "CASH") {
      out.cashTendered = round2(out.cashTendered + amount);
    } else {
      out.nonCash = round2(out.nonCash + amount);
    }
  }
  out.nonCashTooMuch = out.nonCash > total;
  const double cashDue = std::max(0.0, round2(total - out.nonCash));
  out.covers = !out.nonCashTooMuch && out.cashTendered >= cashDue;
  out.change = std::max(0.0, round2(out.cashTendered - cashDue));
  double change = out.change;
  for (std::size_t i = parts.size(); i-- > 0 && change > 0;) {
    if (parts[i].method != "CASH") continue;
    const double taken = std::min(change, out.applied[i]);
    out.applied[i] = round2(out.applied[i] - taken);
    change = round2(change - taken);
  }
  return out;
}

namespace {

double sum(const std::vector<double>& amounts) {
  double total = 0;
  for (double amount : amounts) total = round2(total + amount);
  return total;
}

// Moves the return's line amounts so they add up to `target`: a shortfall goes to the largest
// line, an excess comes off the largest lines first, never below 0.
void settle(std::vector<double>& lines, const std::vector<long long>& quantities, double target) {
  double gap = round2(target - sum(lines));
  if (gap == 0) return;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (quantities[i] > 0) order.push_back(i);
  }
  if (order.empty()) return;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lines[a] > lines[b]; });
  if (gap > 0) {
    lines[order.front()] = round2(lines[order.front()] + gap);
    return;
  }
  for (std::size_t i : order) {
    const double taken = std::min(-gap, lines[i]);
    lines[i] = round2(lines[i] - taken);
    gap = round2(gap + taken);
    if (gap == 0) break;
  }
}

}  // namespace

Refund refundFor(const RefundableSale& sale, const std::vector<long long>& quantities) {
  Refund out;
  out.lines.assign(sale.lines.size(), 0.0);
  double subtotal = 0;
  for (const auto& line : sale.lines) subtotal = round2(subtotal + line.lineTotal);
  const double goods = std::max(0.0, round2(sale.total - sale.consumptionCharge));

  bool lastUnits = true;
  for (std::size_t i = 0; i < sale.lines.size(); ++i) {
    const RefundableLine& line = sale.lines[i];
    const long long now = i < quantities.size() ? quantities[i] : 0;
    if (line.returned + now < line.quantity) lastUnits = false;
    if (now <= 0 || line.quantity <= 0) continue;
    const double share = subtotal > 0 ? round2(goods * line.lineTotal / subtotal) : 0.0;
    const double left = std::max(0.0, round2(share - line.refunded));
    const double part =
        line.returned + now >= line.quantity
            ? left
            : round2(share * static_cast<double>(now) / static_cast<double>(line.quantity));
    out.lines[i] = std::clamp(part, 0.0, left);
  }
  out.takesLastUnits = lastUnits;

  std::vector<long long> returned(sale.lines.size(), 0);
  for (std::size_t i = 0; i < returned.size() && i < quantities.size(); ++i) {
    returned[i] = quantities[i];
  }
  const double goodsLeft = std::max(0.0, round2(goods - sale.refunded));
  if (lastUnits) {
    // Whatever rounding left over is settled here, so the sale's refunds meet its total.
    settle(out.lines, returned, goodsLeft);
    out.consumptionCharge = round2(sale.consumptionCharge);
  } else if (sum(out.lines) > goodsLeft) {
    settle(out.lines, returned, goodsLeft);
  }
  const double goodsRefund = sum(out.lines);
  const double taxLeft = std::max(0.0, round2(sale.tax - sale.taxRefunded));
  const double taxShare = lastUnits   ? taxLeft
                          : goods > 0 ? std::min(round2(goodsRefund * sale.tax / goods), taxLeft)
                                      : 0.0;
  out.tax = std::min(taxShare, goodsRefund);
  out.total = round2(goodsRefund + out.consumptionCharge);
  return out;
}

double expectedCash(const ShiftCash& shift) {
  return round2(shift.openingFloat + shift.cashSales + shift.bookingCash - shift.cashRefunds +
                shift.cashIn - shift.cashOut);
}

}  // namespace orvanta
