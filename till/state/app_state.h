#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "api/api_client.h"
#include "models/models.h"

class PreferenceStore;

// The application's one shared state: the backend client with its session, the signed-in user,
// the business settings, the light/dark choice of this till and the preferences kept on this
// machine. Emits changed() after every change that screens must follow (sign-in, sign-out,
// setup, settings refresh, theme choice, end of bootstrap).
class AppState : public QObject {
  Q_OBJECT

 public:
  enum class Brightness { light, dark };

  // `preferencesPath`: the preference file; empty uses PreferenceStore::defaultPath().
  // `apiBaseUrl`: the backend origin the client of bootstrap() talks to.
  explicit AppState(QString preferencesPath = {}, QString apiBaseUrl = ApiClient::defaultBaseUrl(),
                    QObject* parent = nullptr);
  ~AppState() override;

  // Null until bootstrap() has run; then the same client for the life of the process.
  ApiClient* api() const { return api_.get(); }
  const std::optional<AppUser>& user() const { return user_; }
  const std::optional<BusinessSettings>& settings() const { return settings_; }
  bool needsSetup() const { return needsSetup_; }
  // Left by completeSetup when the business was created but the owner is not signed in: the
  // e-mail to sign in with and a message saying why. Cleared by the next sign-in.
  struct SignInHint {
    QString email;
    QString message;
  };
  const std::optional<SignInHint>& signInHint() const { return signInHint_; }
  const std::optional<QString>& themeOverride() const { return themeOverride_; }
  const QString& terminalId() const { return terminalId_; }
  // This till's choice, else the business's themeMode, else light.
  Brightness brightness() const;

  // Restores the stored session at start; never throws for backend failures.
  QCoro::Task<> bootstrap();
  // Throws the client's failures; see the .cpp for what stays done after a late failure.
  QCoro::Task<> login(QString email, QString password);
  // Always ends signed out.
  QCoro::Task<> logout();
  // Creates the business, then signs the owner in. When the business already exists (409) or
  // the sign-in fails, it leaves a signInHint, ends with setup no longer needed and notifies,
  // so the root shows the sign-in screen; other failures of setup itself are thrown. `taxRate`
  // and `currencySymbol` are sent only when given.
  QCoro::Task<> completeSetup(QString businessName, QString businessProfile, QString ownerName,
                              QString ownerEmail, QString ownerPassword,
                              std::optional<double> taxRate = std::nullopt,
                              QString currencySymbol = {});
  QCoro::Task<> refreshSettings();
  // Loads the business settings again and emits changed() only when they differ, so a routine
  // reload disturbs no screen. Throws the client's failures; the held settings then stay.
  QCoro::Task<> reloadSettings();
  // Loads the business settings without emitting changed().
  QCoro::Task<> _loadSettings();
  void setThemeOverride(QString mode);
  // The main window's size and place when it was last closed (QWidget::saveGeometry), if kept.
  std::optional<QByteArray> windowGeometry();
  void setWindowGeometry(const QByteArray& geometry);
  // Where the sell screen keeps its basket (BasketStore): beside the preference file, named
  // after it, so that each preference file has its own.
  QString basketPath() const;

  // "till-" and six random digits.
  static QString _newTerminalId();

 signals:
  void changed();

 private:
  PreferenceStore& preferences();
  ApiClient& requireApi() const;

  QString preferencesPath_;
  QString apiBaseUrl_;
  std::unique_ptr<PreferenceStore> preferences_;
  std::unique_ptr<ApiClient> api_;
  std::optional<AppUser> user_;
  std::optional<BusinessSettings> settings_;
  bool needsSetup_ = false;
  std::optional<SignInHint> signInHint_;
  std::optional<QString> themeOverride_;
  QString terminalId_;
};
