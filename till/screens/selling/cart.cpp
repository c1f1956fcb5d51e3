#include "screens/selling/cart.h"

#include <orvanta/numbers.h>
#include <orvanta/stock_rule.h>
#include <orvanta/tender.h>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cmath>

double readAmount(const QString& text) {
  // Spelled out rather than left to the parser, which also takes "inf", "nan", hex and
  // thousands separators in some locales.
  static const QRegularExpression number(
      QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
  const QString trimmed = text.trimmed();
  if (!number.match(trimmed).hasMatch()) return 0;
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

std::optional<int> readWholeNumber(const QString& text) {
  static const QRegularExpression whole(QStringLiteral(R"(^[+-]?\d+$)"));
  const QString trimmed = text.trimmed();
  if (!whole.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const int value = trimmed.toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<int> readLineQuantity(const QString& text) {
  const auto quantity = readWholeNumber(text);
  if (!quantity || *quantity < 1 || *quantity > orvanta::kMaxLineQuantity) return std::nullopt;
  return quantity;
}

QString lineQuantityRefusal(const Product& product) {
  return QStringLiteral("The quantity of \"%1\" must be a whole number from 1 to %2.")
      .arg(product.name)
      .arg(orvanta::kMaxLineQuantity);
}

const QStringList& transferBanks() {
  static const QStringList banks{
      QStringLiteral("Access Bank"),  QStringLiteral("GTBank"),
      QStringLiteral("Zenith Bank"),  QStringLiteral("First Bank"),
      QStringLiteral("UBA"),          QStringLiteral("Fidelity Bank"),
      QStringLiteral("Union Bank"),   QStringLiteral("Sterling Bank"),
      QStringLiteral("Wema Bank"),    QStringLiteral("Polaris Bank"),
      QStringLiteral("Stanbic IBTC"), QStringLiteral("Ecobank"),
      QStringLiteral("FCMB"),         QStringLiteral("Keystone Bank"),
      QStringLiteral("Unity Bank"),   QStringLiteral("Providus Bank"),
      QStringLiteral("Kuda"),         QStringLiteral("Opay"),
      QStringLiteral("Moniepoint"),   QStringLiteral("PalmPay"),
      QStringLiteral("Other"),
  };
  return banks;
}

void Cart::add(const Product& product) {
  for (auto& line : lines) {
    if (line.product.id == product.id) {
      ++line.quantity;
      return;
    }
  }
  lines.append(CartLine{product, 1});
}

bool Cart::setQuantityText(const QString& productId, const QString& text) {
  const auto quantity = readLineQuantity(text);
  if (!quantity) return false;
  bool changed = false;
  for (auto& line : lines) {
    if (line.product.id == productId && line.quantity != *quantity) {
      line.quantity = *quantity;
      changed = true;
    }
  }
  return changed;
}

int Cart::quantityOf(const QString& productId) const {
  for (const auto& line : lines) {
    if (line.product.id == productId) return line.quantity;
  }
  return 0;
}

void Cart::remove(const QString& productId) {
  lines.removeIf([&](const CartLine& line) { return line.product.id == productId; });
}

void Cart::reset() {
  lines.clear();
  discountText = QStringLiteral("0");
  consumptionChargeText = QStringLiteral("0");
  tenderedText.clear();
  prescriptionRefText.clear();
  otherBankText.clear();
  transferBank.reset();
  // Every customer starts on cash: a method carried over would store the next cash sale as
  // card or transfer.
  paymentMethod = kCash;
  payments.clear();
  heldSaleId.reset();
  idempotencyKey = newIdempotencyKey();
}

QString Cart::newIdempotencyKey() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QList<PaymentPart> startingSplitParts() {
  PaymentPart card;
  card.method = QStringLiteral("CARD");
  return {PaymentPart{}, card};
}

std::optional<QString> PaymentPart::resolvedBank() const {
  if (transferBank == kOtherBank) return otherBankText.trimmed();
  return transferBank;
}

orvanta::SalePricing Cart::pricing() const {
  orvanta::SalePricingInput input;
  for (const auto& line : lines) input.lines.push_back({line.product.sellingPrice, line.quantity});
  input.manualDiscount = discount();
  input.consumptionCharge = consumptionCharge();
  input.taxRatePercent = taxRate;
  for (const auto& rule : activeRules) {
    if (!rule.active) continue;
    input.activeRules.push_back({rule.name.toStdString(), rule.minAmount,
                                 rule.discountType == QLatin1String("PERCENT"),
                                 rule.discountValue});
  }
  // An empty field tenders nothing, as the backend reads it: enough for a sale that is free.
  if (paymentMethod == QLatin1String("CASH")) input.tendered = tendered();
  return orvanta::priceSale(input);
}

SplitStanding Cart::splitStanding() const {
  SplitStanding standing;
  std::vector<orvanta::TenderPart> parts;
  for (const PaymentPart& part : payments) {
    const double amount = orvanta::round2(part.amount());
    if (amount <= 0) standing.partMissingAmount = true;
    parts.push_back({part.method.toStdString(), std::max(0.0, amount)});
  }
  const double total = pricing().total;
  const orvanta::SplitTender tender = orvanta::splitTender(total, parts);
  standing.paid = orvanta::round2(tender.nonCash + tender.cashTendered);
  standing.nonCash = tender.nonCash;
  standing.nonCashBeyondTotal = tender.nonCashTooMuch;
  standing.stillDue = tender.covers ? 0 : std::max(0.0, orvanta::round2(total - standing.paid));
  standing.change = tender.change;
  standing.covers = payments.size() >= 2 && !standing.partMissingAmount && tender.covers &&
                    !tender.nonCashTooMuch;
  return standing;
}

std::optional<QString> Cart::appliedRuleName() const {
  const auto rule = pricing().appliedRule;
  if (!rule) return std::nullopt;
  return QString::fromStdString(*rule);
}

double Cart::change() const {
  return tenderedText.isEmpty() ? 0 : pricing().change;
}

bool Cart::tenderCoversTotal() const {
  return pricing().tenderCoversTotal;
}

std::optional<QString> Cart::resolvedBank() const {
  if (transferBank == kOtherBank) return otherBankText.trimmed();
  return transferBank;
}

bool Cart::needsPrescriptionRef() const {
  return std::any_of(lines.begin(), lines.end(),
                     [](const CartLine& line) { return line.product.prescriptionOnly; });
}
