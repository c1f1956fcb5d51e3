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

// Reads a quantity typed for a cart line: a whole number from 1 to orvanta::kMaxLineQuantity,
// as every product sells in whole units. None for anything else.
std::optional<int> readLineQuantity(const QString& text);
// What the cashier is told when a typed quantity does not read.
QString lineQuantityRefusal(const Product& product);

// The payment methods a sale is charged with.
inline const QString kCash = QStringLiteral("CASH");
inline const QString kCard = QStringLiteral("CARD");
inline const QString kTransfer = QStringLiteral("TRANSFER");
inline const QString kSplit = QStringLiteral("SPLIT");

// The banks offered for a transfer; the last entry, "Other", asks for a typed bank name.
const QStringList& transferBanks();
inline const QString kOtherBank = QStringLiteral("Other");

// One tender of a split payment, as the cashier typed it.
struct PaymentPart {
  QString method = kCash;  // kCash, kCard or kTransfer
  QString amountText;
  std::optional<QString> transferBank;  // a transfer's bank; kOtherBank reads otherBankText
  QString otherBankText;

  double amount() const { return readAmount(amountText); }
  std::optional<QString> resolvedBank() const;
  bool operator==(const PaymentPart&) const = default;
};

// A new split starts with a cash part and a card part, both without an amount.
QList<PaymentPart> startingSplitParts();

// Where the parts of a split payment stand against the sale's total. The cash part covers what
// card and transfer leave, and only cash gives change.
struct SplitStanding {
  double paid = 0;      // every part, each rounded to hundredths
  double nonCash = 0;   // card and transfer parts
  double stillDue = 0;  // what the parts leave unpaid, 0 once they cover the total
  double change = 0;
  bool nonCashBeyondTotal = false;  // card and transfer alone come to more than the total
  bool partMissingAmount = false;   // a part without an amount above 0
  bool covers = false;              // the parts may be charged as they are
};

class Cart {
 public:
  QList<CartLine> lines;
  QString discountText = QStringLiteral("0");
  QString consumptionChargeText = QStringLiteral("0");
  QString tenderedText;
  QString paymentMethod = kCash;
  std::optional<QString> transferBank;
  QString otherBankText;
  QString prescriptionRefText;
  // The tenders of a "SPLIT" payment; untouched by the other methods.
  QList<PaymentPart> payments;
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
  // Applies a quantity typed into a line's field. Only what readLineQuantity takes is applied;
  // returns whether the quantity changed.
  bool setQuantityText(const QString& productId, const QString& text);
  // How many of the product the cart holds (0 when it has no line for it).
  int quantityOf(const QString& productId) const;
  void remove(const QString& productId);
  // After a sale is stored or held: the next customer's cart, on cash, with a new key.
  void reset();

  static QString newIdempotencyKey();

  // Every amount of the sale, by the rule the backend stores it with.
  orvanta::SalePricing pricing() const;

  double subtotal() const { return pricing().subtotal; }
  // The discount as typed; what is taken off is appliedDiscount().
  double discount() const { return readAmount(discountText); }
  // The typed discount (never beyond the subtotal) or the best active rule's, whichever takes
  // more off.
  double appliedDiscount() const { return pricing().discount; }
  // The rule behind appliedDiscount(), none when the typed discount is taken or no rule applies.
  std::optional<QString> appliedRuleName() const;
  // A discount is typed, but the rule's takes more off and is the one taken.
  bool typedDiscountSetAside() const { return pricing().typedDiscountSetAside; }
  double taxable() const { return pricing().taxable; }
  double taxAmount() const { return pricing().tax; }
  double consumptionCharge() const { return readAmount(consumptionChargeText); }
  double total() const { return pricing().total; }
  double tendered() const { return readAmount(tenderedText); }
  double change() const;
  // Whether a cash sale's tendered amount, rounded to hundredths as the backend stores it,
  // covers the total; an empty field tenders 0. Always false for other payment methods.
  bool tenderCoversTotal() const;
  std::optional<QString> resolvedBank() const;
  bool needsPrescriptionRef() const;

  bool isSplit() const { return paymentMethod == kSplit; }
  // The split parts against the total, by the shared split-tender rule.
  SplitStanding splitStanding() const;
};
