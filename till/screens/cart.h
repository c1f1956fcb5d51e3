#pragma once

// The sale being rung up on the sell screen: its lines, the amounts the cashier types and the
// payment details, with every amount the screen shows and checkout sends worked out from them.
// A plain value; the sell screen owns one and redraws after each change.

#include <orvanta/sale_pricing.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/models.h"

struct CartLine {
  Product product;  // as it was when added
  int quantity = 1;
};

// Reads a typed amount: a decimal number with optional sign, fraction and exponent, blanks
// around it allowed. Anything else reads as 0, and so does a number too large for a double:
// totals must stay finite.
double readAmount(const QString& text);

// Reads a typed quantity: digits with an optional sign. None when the text is anything else.
std::optional<int> readWholeNumber(const QString& text);

// The banks offered for a transfer; the last entry, "Other", asks for a typed bank name.
const QStringList& transferBanks();
inline const QString kOtherBank = QStringLiteral("Other");

class Cart {
 public:
  QList<CartLine> lines;
  QString discountText = QStringLiteral("0");
  QString consumptionChargeText = QStringLiteral("0");
  QString tenderedText;
  QString paymentMethod = QStringLiteral("CASH");
  std::optional<QString> transferBank;
  QString otherBankText;
  QString prescriptionRefText;
  std::optional<QString> heldSaleId;
  // Made when the cart starts and kept until its sale is stored (a held sale carries it to its
  // resume): a Charge repeated after a lost answer is then recognised by the backend.
  QString idempotencyKey = newIdempotencyKey();

  // Per cent; the business tax rate, 0 when no settings are loaded.
  double taxRate = 0;
  // The business's active spend-threshold rules, as loaded with the products. The backend picks
  // one of them when it stores the sale; the cart shows the same choice.
  QList<DiscountRule> activeRules;

  bool isEmpty() const { return lines.isEmpty(); }

  // One line per product id: a product already in the cart gains one unit, a new one is appended.
  void add(const Product& product);
  // Applies a quantity typed into a line's field. Only a whole number above 0 is taken; returns
  // whether the quantity changed.
  bool setQuantityText(const QString& productId, const QString& text);
  void remove(const QString& productId);
  // After a sale is stored or held. The payment method is kept for the next customer; the next
  // cart gets a new key.
  void reset();

  static QString newIdempotencyKey();

  // Every amount of the sale, by the rule the backend stores it with.
  orvanta::SalePricing pricing() const;

  double subtotal() const { return pricing().subtotal; }
  // The discount as typed; what is taken off is appliedDiscount().
  double discount() const { return readAmount(discountText); }
  // The typed discount (never beyond the subtotal), or else the best active rule's.
  double appliedDiscount() const { return pricing().discount; }
  // The rule behind appliedDiscount(), none when a discount is typed or no rule applies.
  std::optional<QString> appliedRuleName() const;
  double taxable() const { return pricing().taxable; }
  double taxAmount() const { return pricing().tax; }
  double consumptionCharge() const { return readAmount(consumptionChargeText); }
  double total() const { return pricing().total; }
  double tendered() const { return readAmount(tenderedText); }
  double change() const;
  // Whether a cash sale's tendered amount, rounded to hundredths as the backend stores it,
  // covers the total. Always false for other payment methods.
  bool tenderCoversTotal() const;
  std::optional<QString> resolvedBank() const;
  bool needsPrescriptionRef() const;
};
