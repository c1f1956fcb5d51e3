#include "state/app_state.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <stdexcept>

#include "state/preference_store.h"

namespace {

using Json = nlohmann::json;

// Existing preference files hold these names; renaming one orphans the saved value, so a till
// would draw a new terminal id or lose its sign-in.
const QString kTerminalIdKey = QStringLiteral("zentil_terminal_id");
const QString kThemeOverrideKey = QStringLiteral("zentil_theme_override");
const QString kTokenKey = QStringLiteral("zentil_token");
const QString kWindowGeometryKey = QStringLiteral("window_geometry");

// The member `key` of an answer, or null when the answer lacks it (records then refuse it).
Json member(const Json& answer, const char* key) {
  // find() also returns end() when the answer is not an object, so an array or a bare string
  // yields null here instead of throwing.
  const auto it = answer.find(key);
  return it == answer.end() ? Json() : *it;
}

// Request bodies are built outside the coroutines: GCC 12 cannot keep braced JSON initialisers
// alive across a co_await.
Json loginBody(const QString& email, const QString& password) {
  return Json{{"email", email.toStdString()}, {"password", password.toStdString()}};
}

Json setupBody(const QString& businessName, const QString& businessProfile,
               const QString& ownerName, const QString& ownerEmail, const QString& ownerPassword,
               const std::optional<double>& taxRate, const QString& currencySymbol) {
  Json body{
      {"businessName", businessName.toStdString()},
      {"businessProfile", businessProfile.toStdString()},
      {"ownerName", ownerName.toStdString()},
      {"ownerEmail", ownerEmail.toStdString()},
      {"ownerPassword", ownerPassword.toStdString()},
  };
  if (taxRate) body["taxRate"] = *taxRate;
  if (!currencySymbol.isEmpty()) body["currencySymbol"] = currencySymbol.toStdString();
  return body;
}

}  // namespace

AppState::AppState(QString preferencesPath, QString apiBaseUrl, QObject* parent)
    : QObject(parent),
      preferencesPath_(preferencesPath.isEmpty() ? PreferenceStore::defaultPath()
                                                 : std::move(preferencesPath)),
      apiBaseUrl_(std::move(apiBaseUrl)) {}

// Defined here because the header only forward-declares PreferenceStore, and unique_ptr needs the
// full type to delete it.
AppState::~AppState() = default;

QString AppState::basketPath() const {
  const QFileInfo preferences(preferencesPath_);
  return preferences.absoluteDir().filePath(preferences.completeBaseName() +
                                            QStringLiteral("-basket.json"));
}

PreferenceStore& AppState::preferences() {
  if (!preferences_) preferences_ = std::make_unique<PreferenceStore>(preferencesPath_);
  return *preferences_;
}

ApiClient& AppState::requireApi() const {
  if (!api_) throw std::logic_error("AppState: bootstrap() must run before the backend is used");
  return *api_;
}

QString AppState::_newTerminalId() {
  // The upper bound is exclusive: 100000 to 999999, so six digits without a leading zero.
  return QStringLiteral("till-%1").arg(QRandomGenerator::global()->bounded(100000, 1000000));
}

AppState::Brightness AppState::brightness() const {
  // An override of "light" beats a business themeMode of "dark"; a mode other than exactly "dark"
  // ends as light.
  const QString mode = themeOverride_ ? *themeOverride_
                       : settings_    ? settings_->themeMode
                                      : QStringLiteral("light");
  return mode == QLatin1String("dark") ? Brightness::dark : Brightness::light;
}

QCoro::Task<> AppState::bootstrap() {
  PreferenceStore& store = preferences();
  // text() gives none for an empty value too, so a blank id is replaced. Writing the id back keeps
  // a fresh one for later starts.
  const std::optional<QString> storedId = store.text(kTerminalIdKey);
  terminalId_ = storedId ? *storedId : _newTerminalId();
  store.setText(kTerminalIdKey, terminalId_);
  themeOverride_ = store.text(kThemeOverrideKey);
  const std::optional<QString> token = store.text(kTokenKey);

  // A repeated run keeps the first client, so pointers handed out by api() stay valid.
  if (!api_) api_ = std::make_unique<ApiClient>(terminalId_, token, apiBaseUrl_);

  if (token) {
    // Set only after both user and settings have loaded; if the settings fail, the user already
    // stored is dropped again below.
    bool restored = false;
    try {
      const Json answer = co_await api_->me();
      user_ = AppUser::fromJson(member(answer, "user"));
      co_await _loadSettings();
      restored = true;
    } catch (const std::exception&) {
      // Refused, unreachable or malformed: start signed out below.
    }
    if (!restored) {
      store.remove(kTokenKey);
      api_->clearToken();
      user_.reset();
      settings_.reset();
    }
  }

  if (!user_) {
    try {
      const Json status = co_await api_->setupStatus();
      const auto it = status.find("needsSetup");
      needsSetup_ = it != status.end() && it->is_boolean() && it->get<bool>();
    } catch (const std::exception&) {
      // Without an answer the login screen is the safe first screen.
    }
  }

  emit changed();
}

QCoro::Task<> AppState::login(QString email, QString password) {
  ApiClient& api = requireApi();
  const Json answer = co_await api.login(loginBody(email, password));

  // Read the whole answer before changing anything, so a malformed one leaves nobody half
  // signed in.
  const Json token = member(answer, "token");
  if (!token.is_string() || token.get<std::string>().empty()) {
    throw ApiException(QStringLiteral("Sign-in failed: the server sent no session token."));
  }
  AppUser user = AppUser::fromJson(member(answer, "user"));

  const QString tokenText = QString::fromStdString(token.get<std::string>());
  api.setToken(tokenText);
  user_ = std::move(user);
  signInHint_.reset();
  preferences().setText(kTokenKey, tokenText);
  // A failing settings load leaves the session signed in but unannounced; the caller shows the
  // failure and may try again.
  co_await _loadSettings();
  emit changed();
}

QCoro::Task<> AppState::logout() {
  if (api_) {
    try {
      co_await api_->logout();
    } catch (const std::exception&) {
      // Signing out on this till must not depend on the backend.
    }
  }
  // The client keeps its token until the logout call has ended; then both copies go.
  preferences().remove(kTokenKey);
  if (api_) api_->clearToken();
  user_.reset();
  settings_.reset();
  emit changed();
}

QCoro::Task<> AppState::completeSetup(QString businessName, QString businessProfile,
                                      QString ownerName, QString ownerEmail, QString ownerPassword,
                                      std::optional<double> taxRate, QString currencySymbol) {
  const Json body = setupBody(businessName, businessProfile, ownerName, ownerEmail, ownerPassword,
                              taxRate, currencySymbol);
  try {
    co_await requireApi().runSetup(body);
  } catch (const ApiException& refused) {
    // The business exists: an earlier press went through though its answer was lost, or another
    // till got there first. Setup can never succeed again; signing in is what is left.
    if (refused.statusCode() != 409) throw;
    needsSetup_ = false;
    signInHint_ =
        SignInHint{ownerEmail, refused.message() + QStringLiteral(" Sign in to continue.")};
    emit changed();
    co_return;
  }
  needsSetup_ = false;
  QString failure;
  try {
    co_await login(ownerEmail, std::move(ownerPassword));
    co_return;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  // The business is there but the sign-in did not happen (a network blip, the lock-out): the
  // sign-in screen takes over with the e-mail filled in. A half-made session is not kept.
  if (user_) {
    user_.reset();
    settings_.reset();
    preferences().remove(kTokenKey);
    requireApi().clearToken();
  }
  signInHint_ =
      SignInHint{ownerEmail, QStringLiteral("Your store is set up, but signing in did not work: ") +
                                 failure + QStringLiteral(" Sign in to continue.")};
  emit changed();
}

QCoro::Task<> AppState::_loadSettings() {
  const Json answer = co_await requireApi().getSettings();
  // Assigned only after a full parse, so a failed refresh keeps the previous settings.
  settings_ = BusinessSettings::fromJson(member(answer, "settings"));
}

QCoro::Task<> AppState::refreshSettings() {
  co_await _loadSettings();
  emit changed();
}

QCoro::Task<> AppState::reloadSettings() {
  const std::optional<BusinessSettings> before = settings_;
  co_await _loadSettings();
  if (settings_ != before) emit changed();
}

std::optional<QByteArray> AppState::windowGeometry() {
  const std::optional<QString> saved = preferences().text(kWindowGeometryKey);
  if (!saved) return std::nullopt;
  return QByteArray::fromBase64(saved->toLatin1());
}

void AppState::setWindowGeometry(const QByteArray& geometry) {
  preferences().setText(kWindowGeometryKey, QString::fromLatin1(geometry.toBase64()));
}

void AppState::setThemeOverride(QString mode) {
  // Set before changed() goes out, so a slot reading brightness() sees the new choice.
  themeOverride_ = mode;
  preferences().setText(kThemeOverrideKey, mode);
  emit changed();
}
