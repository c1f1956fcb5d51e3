#pragma once

// The business-settings form of the branding screen, apart from its widgets: what the form
// starts from, the choices it offers, and the body a save sends.

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "models/models.h"

namespace settings_form {

// One entry of a drop-down: what it shows and the value it stands for.
struct Choice {
  QString label;
  QString value;
};

const QList<Choice>& themeModes();
const QList<Choice>& accentPalettes();
const QList<Choice>& businessProfiles();
const QList<Choice>& offlineModes();
// Values are minutes, as text ("60").
const QList<Choice>& syncIntervals();
// Value = currency symbol, in the order the drop-down lists them.
const QList<Choice>& currencies();

// Position of `value` among `choices`, or -1.
int indexOf(const QList<Choice>& choices, const QString& value);

// Everything the form edits, as typed or chosen.
struct Form {
  QString softwareName;
  QString taxRate;
  QString currencySymbol;
  QString phone;
  QString email;
  QString website;
  QString returnPolicy;
  std::optional<QString> logoUrl;
  std::optional<QString> faviconUrl;
  QString themeMode;
  QString accentPalette;
  QString businessProfile;
  QString offlineMode;
  bool cloudSyncEnabled = true;
  int syncIntervalMinutes = 120;
  bool requireOpenShift = false;
  std::vector<orvanta::ScaleLabelLayout> scaleLabelLayouts = orvanta::defaultScaleLabelLayouts();
  QString cloudApiUrl;
  // Typed to set or replace the key; empty keeps the saved one. Never filled from the server.
  QString cloudSyncKey;
};

// The form as it opens: from the loaded settings, or the defaults when none are loaded.
Form fromSettings(const std::optional<BusinessSettings>& settings);

// The body of a settings save. Only a super admin sends the identity keys (name, logo,
// favicon, theme, palette) and the cloud address and key; the backend refuses them from anyone
// else. The key goes only when one was typed.
nlohmann::json body(const Form& form, bool superAdmin);

// A stored ISO-8601 time in local time as "YYYY-MM-DD HH:MM:SS.mmm", with three more digits
// when it carries microseconds. A time without an offset is taken as local already. None when
// the text is not such a time.
std::optional<QString> localTimeText(const QString& iso);

}  // namespace settings_form
