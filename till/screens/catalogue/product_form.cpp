#include "screens/catalogue/product_form.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <stdexcept>

#include "screens/common/pricing.h"

using nlohmann::json;

namespace {

json textOrNull(const std::optional<QString>& text) {
  return text ? json(text->toStdString()) : json(nullptr);
}

[[noreturn]] void unreadableExpiry(const QString& typed) {
  throw std::invalid_argument(
      QStringLiteral("Expiry date \"%1\" is not a valid date (use YYYY-MM-DD).")
          .arg(typed)
          .toStdString());
}

// A number field of the form: an empty one counts as 0; any other text must read as a number,
// so that a slip such as "15OO" is sent back to the user rather than saved as 0.
double typedNumber(const QString& text, const QString& label) {
  if (text.trimmed().isEmpty()) return 0;
  const std::optional<double> value = catalogue::readNumber(text);
  if (!value)
    throw std::invalid_argument((label + QStringLiteral(" must be a number.")).toStdString());
  return *value;
}

}  // namespace

ProductForm ProductForm::blank(const QString& barcode) {
  ProductForm form;
  form.barcode = barcode;
  return form;
}

ProductForm ProductForm::fromProduct(const Product& product) {
  ProductForm form;
  form.id = product.id;
  form.barcode = product.barcode.value_or(QString());
  form.name = product.name;
  form.categoryId = product.categoryId;
  form.vendorId = product.vendorId;
  form.marginType = product.marginType;
  form.stockQty = catalogue::numberText(product.stockQty);
  form.loadedStockQty = product.stockQty;
  form.lowStockThreshold = catalogue::numberText(product.lowStockThreshold);
  form.unlimitedStock = product.unlimitedStock;
  // Only the date part is edited; a shorter stored text is shown whole.
  form.expiryDate = product.expiryDate ? product.expiryDate->left(10) : QString();
  form.batchNumber = product.batchNumber.value_or(QString());
  form.prescriptionOnly = product.prescriptionOnly;
  form.imageUrl = product.imageUrl;
  return form;
}

PriceTexts PriceTexts::of(const std::optional<Product>& product) {
  if (!product) return {};
  return {catalogue::numberText(product->costPrice),
          product->marginValue ? catalogue::numberText(*product->marginValue) : QString(),
          catalogue::numberText(product->sellingPrice)};
}

QString expiryDateTimeFromTyped(const QString& typed) {
  static const QRegularExpression pattern(
      QStringLiteral(
          R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)"
          R"(\s?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QString text = typed.trimmed();
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) unreadableExpiry(typed);

  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const QString fraction = match.captured(7);
  const int ms = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, u'0').toInt();
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                   ms);
  if (!date.isValid() || !time.isValid()) unreadableExpiry(typed);

  const QString zone = match.captured(8);
  if (zone.isEmpty()) {
    // Local wall-clock time, kept as typed: the backend stores it without a zone.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u'T' +
           time.toString(QStringLiteral("HH:mm:ss.zzz"));
  }
  int offsetSeconds = 0;
  if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
    const QString digits = QString(zone.mid(1)).remove(u':');
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59) unreadableExpiry(typed);
    offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(u'-') ? -1 : 1);
  }
  const QDateTime utc = QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
  return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

json productBody(const ProductForm& form, const PriceTexts& prices, bool pharmacy) {
  // Checked in the order the fields stand on the form. The stock fields are off while stock is
  // unlimited, so what they hold then cannot be put right and counts as 0.
  const auto stockNumber = [&](const QString& text, const QString& label) {
    if (form.unlimitedStock) return catalogue::readNumberOr0(text);
    return typedNumber(text, label);
  };
  const double threshold = stockNumber(form.lowStockThreshold, QStringLiteral("Low-stock alert"));
  const double stock = stockNumber(form.stockQty, QStringLiteral("Stock quantity"));
  const double cost = typedNumber(prices.cost, QStringLiteral("Cost price"));
  json marginValue = nullptr;
  if (form.marginType && !prices.markupValue.trimmed().isEmpty()) {
    const bool percent = *form.marginType == QLatin1String("PERCENT");
    marginValue = typedNumber(
        prices.markupValue, percent ? QStringLiteral("Margin %") : QStringLiteral("Markup amount"));
  }
  const double selling = typedNumber(prices.selling, QStringLiteral("Selling price"));

  // A barcode with stray blanks would never match a later scan, which is trimmed.
  const QString barcode = form.barcode.trimmed();
  json body = {
      {"barcode", barcode.isEmpty() ? json(nullptr) : json(barcode.toStdString())},
      {"name", form.name.trimmed().toStdString()},
      {"categoryId", textOrNull(form.categoryId)},
      {"vendorId", textOrNull(form.vendorId)},
      {"costPrice", cost},
      {"sellingPrice", selling},
      {"marginType", textOrNull(form.marginType)},
      {"marginValue", marginValue},
      {"stockQty", stock},
      {"lowStockThreshold", threshold},
      {"unlimitedStock", form.unlimitedStock},
      {"expiryDate", json(nullptr)},
      {"batchNumber", json(nullptr)},
      {"prescriptionOnly", pharmacy && form.prescriptionOnly},
      {"imageUrl", textOrNull(form.imageUrl)},
  };
  if (form.loadedStockQty) body["loadedStockQty"] = *form.loadedStockQty;
  if (pharmacy) {
    if (!form.expiryDate.trimmed().isEmpty()) {
      body["expiryDate"] = expiryDateTimeFromTyped(form.expiryDate).toStdString();
    }
    if (!form.batchNumber.isEmpty()) body["batchNumber"] = form.batchNumber.toStdString();
  }
  return body;
}
