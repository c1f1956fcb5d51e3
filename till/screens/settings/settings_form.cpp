#include "screens/settings/settings_form.h"

#include <orvanta/scale_label_json.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include "screens/common/pricing.h"

namespace settings_form {

namespace {

using Json = nlohmann::json;

Choice choice(const char* label, const char* value) {
  return {QString::fromUtf8(label), QString::fromUtf8(value)};
}

Json text(const QString& value) {
  return value.toStdString();
}

// Optional contact texts: trimmed, and null when nothing is left.
Json textOrNull(const QString& value) {
  const QString trimmed = value.trimmed();
  return trimmed.isEmpty() ? Json(nullptr) : text(trimmed);
}

Json imageOrNull(const std::optional<QString>& dataUrl) {
  return dataUrl ? text(*dataUrl) : Json(nullptr);
}

}  // namespace

const QList<Choice>& themeModes() {
  static const QList<Choice> choices{choice("Light", "light"), choice("Dark", "dark")};
  return choices;
}

const QList<Choice>& accentPalettes() {
  static const QList<Choice> choices{choice("Slate Indigo", "slate-indigo"),
                                     choice("Orvanta Green", "emerald")};
  return choices;
}

const QList<Choice>& businessProfiles() {
  static const QList<Choice> choices{choice("Retail", "RETAIL"), choice("Pharmacy", "PHARMACY"),
                                     choice("Restaurant", "RESTAURANT"),
                                     choice("Hotel / service apartment", "HOTEL")};
  return choices;
}

const QList<Choice>& offlineModes() {
  static const QList<Choice> choices{choice("Offline-first + sync", "OFFLINE_FIRST_SYNC"),
                                     choice("Fully offline", "FULLY_OFFLINE")};
  return choices;
}

const QList<Choice>& syncIntervals() {
  static const QList<Choice> choices{choice("Every hour", "60"), choice("Every 2 hours", "120"),
                                     choice("Every 5 hours", "300")};
  return choices;
}

const QList<Choice>& currencies() {
  static const QList<Choice> choices{
      choice("Nigerian Naira (₦)", "₦"),     choice("US Dollar ($)", "$"),
      choice("British Pound (£)", "£"),      choice("Euro (€)", "€"),
      choice("Ghanaian Cedi (GH₵)", "GH₵"),  choice("Kenyan Shilling (KSh)", "KSh"),
      choice("South African Rand (R)", "R"), choice("Zambian Kwacha (ZK)", "ZK")};
  return choices;
}

int indexOf(const QList<Choice>& choices, const QString& value) {
  for (int i = 0; i < choices.size(); ++i)
    if (choices.at(i).value == value) return i;
  return -1;
}

Form fromSettings(const std::optional<BusinessSettings>& settings) {
  // A default-constructed record holds exactly the values the form opens with.
  const BusinessSettings s = settings.value_or(BusinessSettings{});
  Form form;
  form.softwareName = s.softwareName;
  form.taxRate = catalogue::numberText(s.taxRate);
  form.currencySymbol = s.currencySymbol;
  form.phone = s.companyPhone.value_or(QString());
  form.email = s.companyEmail.value_or(QString());
  form.website = s.companyWebsite.value_or(QString());
  form.returnPolicy = s.returnPolicy.value_or(QString());
  form.logoUrl = s.logoUrl;
  form.faviconUrl = s.faviconUrl;
  form.themeMode = s.themeMode;
  form.accentPalette = s.accentPalette;
  form.businessProfile = s.businessProfile;
  form.offlineMode = s.offlineMode;
  form.cloudSyncEnabled = s.cloudSyncEnabled;
  form.syncIntervalMinutes = s.syncIntervalMinutes;
  form.requireOpenShift = s.requireOpenShift;
  form.scaleLabelLayouts = s.scaleLabelLayouts;
  form.cloudApiUrl = s.cloudApiUrl.value_or(QString());
  return form;
}

Json body(const Form& form, bool superAdmin) {
  Json result = Json::object();
  if (superAdmin) {
    result["softwareName"] = text(form.softwareName.trimmed());
    result["logoUrl"] = imageOrNull(form.logoUrl);
    result["faviconUrl"] = imageOrNull(form.faviconUrl);
    result["themeMode"] = text(form.themeMode);
    result["accentPalette"] = text(form.accentPalette);
    result["cloudApiUrl"] = textOrNull(form.cloudApiUrl);
    if (!form.cloudSyncKey.trimmed().isEmpty()) {
      result["cloudSyncKey"] = text(form.cloudSyncKey.trimmed());
    }
  }
  result["businessProfile"] = text(form.businessProfile);
  result["taxRate"] = catalogue::readNumberOr0(form.taxRate);
  result["currencySymbol"] = text(form.currencySymbol.trimmed());
  result["offlineMode"] = text(form.offlineMode);
  result["cloudSyncEnabled"] = form.cloudSyncEnabled;
  // Kept while sync is off, so switching it back on restores the chosen frequency.
  result["syncIntervalMinutes"] = form.syncIntervalMinutes;
  result["companyPhone"] = textOrNull(form.phone);
  result["companyEmail"] = textOrNull(form.email);
  result["companyWebsite"] = textOrNull(form.website);
  result["returnPolicy"] = textOrNull(form.returnPolicy);
  result["requireOpenShift"] = form.requireOpenShift;
  result["scaleLabelLayouts"] = orvanta::scaleLayoutsJson(form.scaleLabelLayouts);
  return result;
}

std::optional<QString> localTimeText(const QString& iso) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)"
                     R"((Z|[+-]\d{2}(?::?\d{2})?)?$)"));
  const QRegularExpressionMatch match = pattern.match(iso.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const auto number = [&match](int group) { return match.captured(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  // Digits past microseconds are dropped; the fraction is read as millis and micros.
  const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
  const int millis = fraction.left(3).toInt();
  const int micros = fraction.mid(3).toInt();
  const QTime time(number(4), number(5), number(6), millis);
  if (!date.isValid() || !time.isValid()) return std::nullopt;

  QDateTime moment;
  const QString zone = match.captured(8);
  if (zone.isEmpty()) {
    moment = QDateTime(date, time, Qt::LocalTime);
  } else {
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
      const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
      offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
      if (zone.startsWith(QLatin1Char('-'))) offsetSeconds = -offsetSeconds;
    }
    moment = QDateTime(date, time, QTimeZone(offsetSeconds)).toLocalTime();
  }
  if (!moment.isValid()) return std::nullopt;
  QString result = moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  if (micros != 0) result += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
  return result;
}

}  // namespace settings_form
