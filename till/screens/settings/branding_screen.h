#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/models.h"
#include "screens/settings/settings_form.h"

class AppState;
class ErrorBanner;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SectionCard;

// The business-wide settings of every till: business profile, currency, tax, connectivity,
// receipt contacts, product categories and cloud sync; for the super admin also the product's
// identity (name, logo, favicon, default theme, accent palette) and the backup and restore of
// the whole database. Form changes are sent by "Save settings"; categories, sync, export and
// import act at once. The form is filled once, when the screen opens.
//
// objectNames: cards "identityCard", "businessCard", "categoriesCard", "syncCard",
// "receiptCard", "scaleLabelsCard" (see scale_labels_card.h), "backupCard" (identity and backup
// exist for a super admin only); fields
// "softwareNameField", "taxRateField", "currencySymbolField", "phoneField", "emailField",
// "websiteField", "returnPolicyField", "newCategoryField"; drop-downs "themeModeBox",
// "accentBox", "profileBox", "currencyBox", "offlineModeBox", "syncIntervalBox"; the switch
// "syncSwitch", "requireShiftSwitch"; images "logoPreview", "faviconPreview"; buttons
// "chooseLogoButton", "chooseFaviconButton", "addCategoryButton", "syncNowButton", "exportButton",
// "importButton", "saveButton"; one "categoryRow" per category with "categoryName" and
// "deleteCategoryButton"; lines "noCategories", "lastSynced", "syncMessage", "backupMessage",
// "savedLine"; "errorBanner" for the save error. The finished import shows the dialog
// "importCompleteDialog".
class BrandingScreen : public QWidget {
  Q_OBJECT
 public:
  enum class ImageSlot { logo, favicon };

  explicit BrandingScreen(AppState& state, QWidget* parent = nullptr);

  bool isSuperAdmin() const { return superAdmin_; }
  const settings_form::Form& form() const { return form_; }
  const QList<Category>& categories() const { return categories_; }
  QList<QWidget*> categoryRows() const;
  bool isSaving() const { return saving_; }
  bool isSaved() const { return saved_; }
  bool isSyncing() const { return syncing_; }
  bool isExporting() const { return exporting_; }
  bool isImporting() const { return importing_; }
  const QString& saveError() const { return saveError_; }
  const QString& syncMessage() const { return syncMessage_; }
  const QString& backupMessage() const { return backupMessage_; }

  QCoro::Task<> _save();
  QCoro::Task<> _pickImage(ImageSlot slot);
  QCoro::Task<> _loadCategories();
  QCoro::Task<> _addCategory();
  QCoro::Task<> _deleteCategory(Category category);
  QCoro::Task<> _syncNow();
  QCoro::Task<> _exportDatabase();
  QCoro::Task<> _importDatabase();

 private:
  QCoro::Task<bool> _confirmImport();
  void _redraw();
  void _redrawImages();
  void _redrawCategories();
  SectionCard* _identityCard();
  SectionCard* _businessCard();
  SectionCard* _categoriesCard();
  SectionCard* _syncCard();
  SectionCard* _receiptCard();
  SectionCard* _backupCard();

  AppState& state_;
  const bool superAdmin_;
  settings_form::Form form_;
  std::optional<QString> lastSyncedAt_;
  bool syncKeySet_ = false;
  QList<Category> categories_;
  bool saving_ = false;
  bool saved_ = false;
  bool syncing_ = false;
  bool exporting_ = false;
  bool importing_ = false;
  QString saveError_;
  QString syncMessage_;
  QString backupMessage_;

  QLabel* logoPreview_ = nullptr;
  QLabel* faviconPreview_ = nullptr;
  QComboBox* currencyBox_ = nullptr;
  QLineEdit* currencySymbol_ = nullptr;
  QLineEdit* newCategory_ = nullptr;
  QLabel* noCategories_ = nullptr;
  QVBoxLayout* categoryRows_ = nullptr;
  QWidget* syncDetails_ = nullptr;
  QLineEdit* syncKeyField_ = nullptr;
  QLabel* lastSynced_ = nullptr;
  QPushButton* syncNowButton_ = nullptr;
  QLabel* syncMessageLine_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* importButton_ = nullptr;
  QLabel* backupMessageLine_ = nullptr;
  ErrorBanner* errorBanner_ = nullptr;
  QLabel* savedLine_ = nullptr;
  QPushButton* saveButton_ = nullptr;
};
