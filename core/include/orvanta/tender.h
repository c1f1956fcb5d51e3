#pragma once

// Money rules after a sale is priced: a payment taken in several parts, the refund of goods
// brought back, and the cash a shift's drawer should hold. Every amount is rounded to
// hundredths (round2) as it is made.

#include <string>
#include <vector>

namespace orvanta {

// One part of a split payment: "CASH", "CARD" or "TRANSFER" and the amount handed over.
struct TenderPart {
  std::string method;
  double amount = 0;
};

struct SplitTender {
  std::vector<double> applied;  // per part: what it pays of the total (cash parts less change)
  double nonCash = 0;           // card and transfer parts together
  double cashTendered = 0;      // cash parts together
  double change = 0;            // only cash gives change
  bool nonCashTooMuch = false;  // card and transfer come to more than the total
  bool covers = false;          // the parts pay the whole total
};

// Card and transfer parts are taken as they are; cash covers the rest, and what cash gives
// beyond the rest is change. The change comes off the last cash parts first.
SplitTender splitTender(double total, const std::vector<TenderPart>& parts);

// One line of a stored sale as far as refunds go.
struct RefundableLine {
  double lineTotal = 0;
  long long quantity = 0;  // sold
  long long returned = 0;  // returned before
  double refunded = 0;     // refunded for this line before
};

struct RefundableSale {
  std::vector<RefundableLine> lines;
  double total = 0;              // what the customer paid
  double consumptionCharge = 0;  // part of the total, refunded only with the last units
  double tax = 0;                // the sale's VAT
  double refunded = 0;           // every earlier refund of this sale together
  double taxRefunded = 0;        // the VAT in those refunds
};

struct Refund {
  std::vector<double> lines;     // per sale line, 0 for lines not in this return
  double consumptionCharge = 0;  // the whole charge when this return takes the last units
  double tax = 0;                // the VAT inside the lines' refunds
  double total = 0;              // lines + charge
  bool takesLastUnits = false;
};

// A line's full share of the goods' money (total less the charge) is that money spread over
// the lines by line total, which carries its part of the discount and of the VAT. Returned
// units refund share x units / sold; the line's last units refund what is left of its share.
// No return refunds more than is left of the goods' money, and the return that takes the last
// units of the sale refunds exactly what is left of the total, charge included, so the refunds
// of a sale add up to its total. `quantities` holds the units returned now per sale line; the
// caller has checked them against what is left. The VAT inside a refund is the sale's VAT in
// the same proportion (what is left of it with the last units), for the refund receipt.
Refund refundFor(const RefundableSale& sale, const std::vector<long long>& quantities);

struct ShiftCash {
  double openingFloat = 0;
  double cashSales = 0;  // cash kept from sales: tendered less change
  double cashRefunds = 0;
  double cashIn = 0;
  double cashOut = 0;
  double bookingCash = 0;  // cash taken for room stays
};

// What the drawer should hold: float + cash sales + cash for rooms - cash refunds + cash in -
// cash out.
double expectedCash(const ShiftCash& shift);

}  // namespace orvanta
