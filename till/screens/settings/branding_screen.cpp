#include "screens/settings/branding_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <stdexcept>

#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "screens/settings/branding_card_flow.h"
#include "state/app_state.h"
#include "widgets/danger_text.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;
using catalogue::labelledField;
using settings_form::Choice;

namespace {

constexpr int kCardWidth = 380;
const QString kImportWord = QStringLiteral("IMPORT");

bool isSuperAdminOf(const AppState& state) {
  return state.user() && state.user()->role == QLatin1String("SUPER_ADMIN");
}

QLabel* note(const QString& text) {
  QLabel* line = label(text, 12, 400, QStringLiteral("faint"));
  line->setWordWrap(true);
  return line;
}

QLabel* cardTitle(const QString& text) {
  return label(text, 16, 600);
}

SectionCard* card(const QString& objectName, const QString& title) {
  auto* result = new SectionCard(20);
  result->setObjectName(objectName);
  result->setFixedWidth(kCardWidth);
  result->bodyLayout()->setSpacing(10);
  result->bodyLayout()->addWidget(cardTitle(title));
  return result;
}

// A drop-down under its label; each item carries its value as data.
QComboBox* labelledBox(QVBoxLayout* into, const QString& caption, const QString& objectName,
                       const QList<Choice>& choices) {
  auto* heading = new QLabel(caption);
  setStyleRole(heading, QStringLiteral("field"));
  into->addWidget(heading);
  auto* box = new QComboBox;
  box->setObjectName(objectName);
  box->setAccessibleName(caption);
  for (const Choice& choice : choices) box->addItem(choice.label, choice.value);
  heading->setBuddy(box);
  into->addWidget(box);
  return box;
}

void selectValue(QComboBox* box, const QString& value) {
  box->setCurrentIndex(box->findData(value));
}

// The stored image cut to a circle of `size`, or a null pixmap when it does not decode.
QPixmap circularImage(const std::optional<QString>& dataUrl, int size) {
  const QImage image = imageFromDataUrl(dataUrl);
  if (image.isNull()) return {};
  QPixmap result(size, size);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addEllipse(QRectF(0, 0, size, size));
  painter.setClipPath(clip);
  const QImage cover =
      image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  painter.drawImage(QPointF((size - cover.width()) / 2.0, (size - cover.height()) / 2.0), cover);
  return result;
}

// Replaces whatever is at `path` in one step, so a failed write leaves no half-written file.
void writeWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(file.errorString().toStdString());
}

constexpr const char* kImportComplete = "Import complete. The imported data is in use now.";

// Not awaited: nothing follows it. The server uses the imported data from the moment it
// answers, so nothing needs restarting; a sign-in that the imported data does not know has
// ended, and the till is then back at the sign-in screen.
void showImportComplete(QWidget* window, bool signedOut) {
  auto* box = new QMessageBox(window);
  box->setObjectName(QStringLiteral("importCompleteDialog"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->setWindowTitle(QStringLiteral("Import complete"));
  box->setText(QStringLiteral("Import complete"));
  box->setInformativeText(
      signedOut ? QStringLiteral("This install now uses the imported data. Your sign-in is not "
                                 "part of it: sign in with an account from the imported data.")
                : QStringLiteral("This install now uses the imported data, with its settings. "
                                 "Nothing needs restarting."));
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  ok->setObjectName(QStringLiteral("importCompleteOk"));
  setStyleRole(ok, QStringLiteral("primary"));
  box->open();
}

}  // namespace

BrandingScreen::BrandingScreen(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      superAdmin_(isSuperAdminOf(state)),
      form_(settings_form::fromSettings(state.settings())) {
  setObjectName(QStringLiteral("brandingScreen"));
  if (state.settings()) {
    lastSyncedAt_ = state.settings()->lastSyncedAt;
    syncKeySet_ = state.settings()->cloudSyncKeySet;
  }

  QVBoxLayout* page = scrollingPage(this);
  if (superAdmin_) {
    page->addWidget(new PageHeader(
        QStringLiteral("Branding & settings"),
        QStringLiteral("Everything here applies across all tills for this business.")));
  } else {
    page->addWidget(new PageHeader(
        QStringLiteral("Settings"),
        QStringLiteral("Business, tax, and receipt settings for this store. Logo and branding "
                       "are managed by the super admin.")));
  }

  auto* cards = new QWidget;
  cards->setObjectName(QStringLiteral("settingsCards"));
  auto* flow = new CardFlowLayout(16, cards);
  if (superAdmin_) flow->addWidget(_identityCard());
  flow->addWidget(_businessCard());
  flow->addWidget(_categoriesCard());
  flow->addWidget(_syncCard());
  flow->addWidget(_receiptCard());
  if (superAdmin_) flow->addWidget(_backupCard());
  page->addWidget(cards);

  errorBanner_ = new ErrorBanner;
  page->addWidget(errorBanner_);
  savedLine_ = label(QStringLiteral("Settings saved."), 13, 500, QStringLiteral("success"));
  savedLine_->setObjectName(QStringLiteral("savedLine"));
  page->addWidget(savedLine_);
  saveButton_ = button(QStringLiteral("Save settings"), QStringLiteral("saveButton"),
                       QStringLiteral("primary"));
  connect(saveButton_, &QPushButton::clicked, this, [this] { _save(); });
  page->addWidget(saveButton_, 0, Qt::AlignLeft);
  page->addStretch(1);

  _redrawImages();
  _redraw();
  _redrawCategories();
  _loadCategories();
}

SectionCard* BrandingScreen::_identityCard() {
  SectionCard* result = card(QStringLiteral("identityCard"), QStringLiteral("Identity"));
  QVBoxLayout* body = result->bodyLayout();

  auto* nameRow = new QHBoxLayout;
  QLineEdit* name =
      labelledField(nameRow, QStringLiteral("Software name"), QStringLiteral("softwareNameField"));
  name->setText(form_.softwareName);
  connect(name, &QLineEdit::textChanged, this,
          [this](const QString& text) { form_.softwareName = text; });
  body->addLayout(nameRow);
  body->addWidget(note(QStringLiteral("Shown in the sidebar, browser tab, and on receipts.")));

  const auto imageRow = [this, body](const QString& caption, int size, QLabel*& preview,
                                     const QString& previewName, const QString& buttonName,
                                     ImageSlot slot) {
    auto* heading = new QLabel(caption);
    setStyleRole(heading, QStringLiteral("field"));
    body->addWidget(heading);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    preview = new QLabel;
    preview->setObjectName(previewName);
    preview->setFixedSize(size, size);
    row->addWidget(preview);
    QPushButton* choose = button(QStringLiteral("Choose image"), buttonName);
    connect(choose, &QPushButton::clicked, this, [this, slot] { _pickImage(slot); });
    row->addWidget(choose);
    row->addStretch(1);
    body->addLayout(row);
  };
  imageRow(QStringLiteral("Logo"), 56, logoPreview_, QStringLiteral("logoPreview"),
           QStringLiteral("chooseLogoButton"), ImageSlot::logo);
  imageRow(QStringLiteral("Favicon"), 32, faviconPreview_, QStringLiteral("faviconPreview"),
           QStringLiteral("chooseFaviconButton"), ImageSlot::favicon);

  QComboBox* theme = labelledBox(body, QStringLiteral("Default theme for new devices"),
                                 QStringLiteral("themeModeBox"), settings_form::themeModes());
  selectValue(theme, form_.themeMode);
  connect(theme, &QComboBox::activated, this,
          [this, theme](int index) { form_.themeMode = theme->itemData(index).toString(); });

  QComboBox* accent = labelledBox(body, QStringLiteral("Accent colour"),
                                  QStringLiteral("accentBox"), settings_form::accentPalettes());
  selectValue(accent, form_.accentPalette);
  connect(accent, &QComboBox::activated, this,
          [this, accent](int index) { form_.accentPalette = accent->itemData(index).toString(); });
  body->addWidget(
      note(QStringLiteral("The logo itself never changes — this only recolours "
                          "buttons, highlights, and the login screen.")));
  return result;
}

SectionCard* BrandingScreen::_businessCard() {
  SectionCard* result = card(QStringLiteral("businessCard"), QStringLiteral("Business"));
  QVBoxLayout* body = result->bodyLayout();

  QComboBox* profile = labelledBox(body, QStringLiteral("Business profile"),
                                   QStringLiteral("profileBox"), settings_form::businessProfiles());
  selectValue(profile, form_.businessProfile);
  connect(profile, &QComboBox::activated, this, [this, profile](int index) {
    form_.businessProfile = profile->itemData(index).toString();
  });
  body->addWidget(note(QStringLiteral("Switches on module-specific screens and fields.")));

  currencyBox_ = labelledBox(body, QStringLiteral("Currency"), QStringLiteral("currencyBox"),
                             settings_form::currencies());
  currencyBox_->setPlaceholderText(QStringLiteral("Custom symbol"));
  body->addWidget(note(QStringLiteral("Pick a common currency, or type a custom symbol below.")));

  auto* numbers = new QHBoxLayout;
  numbers->setSpacing(12);
  auto* taxColumn = new QVBoxLayout;
  taxColumn->setSpacing(4);
  QLineEdit* tax = labelledField(taxColumn, QStringLiteral("Tax rate / VAT (%)"),
                                 QStringLiteral("taxRateField"), true);
  taxColumn->addWidget(note(QStringLiteral("Applied to every sale.")));
  numbers->addLayout(taxColumn, 1);
  auto* symbolColumn = new QVBoxLayout;
  symbolColumn->setSpacing(4);
  currencySymbol_ = labelledField(symbolColumn, QStringLiteral("Currency symbol"),
                                  QStringLiteral("currencySymbolField"));
  symbolColumn->addStretch(1);
  numbers->addLayout(symbolColumn, 1);
  body->addLayout(numbers);
  tax->setText(form_.taxRate);
  currencySymbol_->setText(form_.currencySymbol);
  connect(tax, &QLineEdit::textChanged, this,
          [this](const QString& text) { form_.taxRate = text; });
  connect(currencySymbol_, &QLineEdit::textChanged, this, [this](const QString& text) {
    form_.currencySymbol = text;
    _redraw();
  });
  connect(currencyBox_, &QComboBox::activated, this, [this](int index) {
    currencySymbol_->setText(currencyBox_->itemData(index).toString());
  });

  QComboBox* offline = labelledBox(body, QStringLiteral("Connectivity mode"),
                                   QStringLiteral("offlineModeBox"), settings_form::offlineModes());
  selectValue(offline, form_.offlineMode);
  connect(offline, &QComboBox::activated, this,
          [this, offline](int index) { form_.offlineMode = offline->itemData(index).toString(); });
  body->addWidget(
      note(QStringLiteral("Both run offline-first at the shop-network level; this "
                          "only controls cloud sync.")));

  auto* shifts = new QCheckBox(QStringLiteral("Require an open shift to sell"));
  shifts->setObjectName(QStringLiteral("requireShiftSwitch"));
  shifts->setChecked(form_.requireOpenShift);
  connect(shifts, &QCheckBox::toggled, this, [this](bool on) { form_.requireOpenShift = on; });
  body->addWidget(shifts);
  body->addWidget(note(QStringLiteral(
      "Each till then counts an opening float before its first sale and closes on a count.")));
  return result;
}

SectionCard* BrandingScreen::_categoriesCard() {
  SectionCard* result =
      card(QStringLiteral("categoriesCard"), QStringLiteral("Product categories"));
  QVBoxLayout* body = result->bodyLayout();
  body->addWidget(note(QStringLiteral("Shown as a dropdown when staff add or edit a product.")));

  auto* entry = new QHBoxLayout;
  entry->setSpacing(8);
  newCategory_ = new QLineEdit;
  newCategory_->setObjectName(QStringLiteral("newCategoryField"));
  newCategory_->setPlaceholderText(QStringLiteral("New category"));
  newCategory_->setAccessibleName(QStringLiteral("New category"));
  entry->addWidget(newCategory_, 1);
  QPushButton* add = button(QStringLiteral("Add"), QStringLiteral("addCategoryButton"));
  setThemedIcon(add, QStringLiteral("add"), &AppTokens::text);
  entry->addWidget(add);
  body->addLayout(entry);
  connect(add, &QPushButton::clicked, this, [this] { _addCategory(); });
  connect(newCategory_, &QLineEdit::returnPressed, this, [this] { _addCategory(); });

  noCategories_ = label(QStringLiteral("No categories yet."), 13, 400, QStringLiteral("faint"));
  noCategories_->setObjectName(QStringLiteral("noCategories"));
  body->addWidget(noCategories_);
  categoryRows_ = new QVBoxLayout;
  categoryRows_->setSpacing(0);
  body->addLayout(categoryRows_);
  return result;
}

SectionCard* BrandingScreen::_syncCard() {
  SectionCard* result = card(QStringLiteral("syncCard"), QStringLiteral("Cloud sync"));
  QVBoxLayout* body = result->bodyLayout();
  body->addWidget(
      note(QStringLiteral("This till stays offline-first no matter what — this just "
                          "controls the periodic backup to the cloud dashboard.")));
  auto* toggle = new QCheckBox(QStringLiteral("Sync to cloud"));
  toggle->setObjectName(QStringLiteral("syncSwitch"));
  toggle->setChecked(form_.cloudSyncEnabled);
  connect(toggle, &QCheckBox::toggled, this, [this](bool on) {
    form_.cloudSyncEnabled = on;
    _redraw();
  });
  body->addWidget(toggle);

  syncDetails_ = new QWidget;
  auto* details = new QVBoxLayout(syncDetails_);
  details->setContentsMargins(0, 0, 0, 0);
  details->setSpacing(10);
  QComboBox* interval =
      labelledBox(details, QStringLiteral("Sync frequency"), QStringLiteral("syncIntervalBox"),
                  settings_form::syncIntervals());
  const QString stored = QString::number(form_.syncIntervalMinutes);
  // An interval the list does not offer is shown as it is, so what is sent is what is seen.
  if (interval->findData(stored) < 0)
    interval->addItem(QStringLiteral("Every %1 minutes").arg(stored), stored);
  selectValue(interval, stored);
  connect(interval, &QComboBox::activated, this, [this, interval](int index) {
    form_.syncIntervalMinutes = interval->itemData(index).toString().toInt();
  });
  if (superAdmin_) {
    auto* addressRow = new QHBoxLayout;
    QLineEdit* address = labelledField(addressRow, QStringLiteral("Cloud address"),
                                       QStringLiteral("cloudAddressField"));
    address->setPlaceholderText(QStringLiteral("https://cloud.example.com"));
    address->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    address->setText(form_.cloudApiUrl);
    connect(address, &QLineEdit::textChanged, this,
            [this](const QString& text) { form_.cloudApiUrl = text; });
    details->addLayout(addressRow);
    // The key is write-only: the field starts empty and says whether one is saved.
    auto* keyRow = new QHBoxLayout;
    syncKeyField_ =
        labelledField(keyRow, QStringLiteral("Sync key"), QStringLiteral("syncKeyField"));
    syncKeyField_->setEchoMode(QLineEdit::Password);
    connect(syncKeyField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { form_.cloudSyncKey = text; });
    details->addLayout(keyRow);
  }
  lastSynced_ = label(QString(), 12, 400, QStringLiteral("faint"));
  lastSynced_->setObjectName(QStringLiteral("lastSynced"));
  details->addWidget(lastSynced_);
  syncNowButton_ = button(QStringLiteral("Sync now"), QStringLiteral("syncNowButton"));
  setThemedIcon(syncNowButton_, QStringLiteral("cloud_upload"), &AppTokens::text);
  connect(syncNowButton_, &QPushButton::clicked, this, [this] { _syncNow(); });
  details->addWidget(syncNowButton_, 0, Qt::AlignLeft);
  syncMessageLine_ = label(QString(), 12, 400, QStringLiteral("neutral"));
  syncMessageLine_->setObjectName(QStringLiteral("syncMessage"));
  syncMessageLine_->setWordWrap(true);
  details->addWidget(syncMessageLine_);
  body->addWidget(syncDetails_);
  return result;
}

SectionCard* BrandingScreen::_receiptCard() {
  SectionCard* result = card(QStringLiteral("receiptCard"), QStringLiteral("Receipt & contact"));
  QVBoxLayout* body = result->bodyLayout();
  body->addWidget(note(QStringLiteral("Shown at the bottom of every printed receipt.")));

  const auto field = [this, body](const QString& caption, const QString& objectName,
                                  QString settings_form::Form::*member,
                                  Qt::InputMethodHints hints) {
    auto* row = new QHBoxLayout;
    QLineEdit* edit = labelledField(row, caption, objectName);
    edit->setInputMethodHints(hints);
    edit->setText(form_.*member);
    connect(edit, &QLineEdit::textChanged, this,
            [this, member](const QString& text) { form_.*member = text; });
    body->addLayout(row);
  };
  field(QStringLiteral("Phone number"), QStringLiteral("phoneField"), &settings_form::Form::phone,
        Qt::ImhDialableCharactersOnly);
  field(QStringLiteral("Email"), QStringLiteral("emailField"), &settings_form::Form::email,
        Qt::ImhEmailCharactersOnly);
  field(QStringLiteral("Website (optional)"), QStringLiteral("websiteField"),
        &settings_form::Form::website, Qt::ImhUrlCharactersOnly);

  auto* heading = new QLabel(QStringLiteral("Return policy"));
  setStyleRole(heading, QStringLiteral("field"));
  body->addWidget(heading);
  auto* policy = new QPlainTextEdit;
  policy->setObjectName(QStringLiteral("returnPolicyField"));
  policy->setAccessibleName(QStringLiteral("Return policy"));
  policy->setTabChangesFocus(true);
  policy->setPlainText(form_.returnPolicy);
  // Three lines of text plus the field's padding.
  policy->setFixedHeight(policy->fontMetrics().lineSpacing() * 3 + 24);
  heading->setBuddy(policy);
  connect(policy, &QPlainTextEdit::textChanged, this,
          [this, policy] { form_.returnPolicy = policy->toPlainText(); });
  body->addWidget(policy);
  return result;
}

SectionCard* BrandingScreen::_backupCard() {
  SectionCard* result = card(QStringLiteral("backupCard"), QStringLiteral("Backup & restore"));
  QVBoxLayout* body = result->bodyLayout();
  QLabel* text = label(
      QStringLiteral("Export downloads an exact copy of everything on this install — products, "
                     "sales, staff, settings, all of it — as one file. Import replaces "
                     "everything currently here with what's in a file you pick, for moving to "
                     "a new PC or restoring a backup."),
      13, 400, QStringLiteral("neutral"));
  text->setWordWrap(true);
  body->addWidget(text);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  exportButton_ = button(QStringLiteral("Export database"), QStringLiteral("exportButton"));
  setThemedIcon(exportButton_, QStringLiteral("download"), &AppTokens::text);
  connect(exportButton_, &QPushButton::clicked, this, [this] { _exportDatabase(); });
  importButton_ = button(QStringLiteral("Import database"), QStringLiteral("importButton"));
  setThemedIcon(importButton_, QStringLiteral("upload"), &AppTokens::danger);
  paintDangerText(importButton_);
  connect(importButton_, &QPushButton::clicked, this, [this] { _importDatabase(); });
  actions->addWidget(exportButton_);
  actions->addWidget(importButton_);
  actions->addStretch(1);
  body->addLayout(actions);

  backupMessageLine_ = label(QString(), 12, 400, QStringLiteral("neutral"));
  backupMessageLine_->setObjectName(QStringLiteral("backupMessage"));
  backupMessageLine_->setWordWrap(true);
  body->addWidget(backupMessageLine_);
  return result;
}

QList<QWidget*> BrandingScreen::categoryRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < categoryRows_->count(); ++i)
    if (QWidget* row = categoryRows_->itemAt(i)->widget();
        row && row->objectName() == QLatin1String("categoryRow") && !row->isHidden())
      rows.append(row);
  return rows;
}

// Kept apart from _redraw: decoding a large logo on every keystroke elsewhere would lag.
void BrandingScreen::_redrawImages() {
  if (logoPreview_) {
    const QPixmap logo = circularImage(form_.logoUrl, logoPreview_->width());
    logoPreview_->setPixmap(logo);
    logoPreview_->setVisible(!logo.isNull());
  }
  if (faviconPreview_) {
    const QPixmap favicon = circularImage(form_.faviconUrl, faviconPreview_->width());
    faviconPreview_->setPixmap(favicon);
    faviconPreview_->setVisible(!favicon.isNull());
  }
}

void BrandingScreen::_redraw() {
  // -1 shows the "Custom symbol" hint.
  currencyBox_->setCurrentIndex(
      settings_form::indexOf(settings_form::currencies(), form_.currencySymbol));

  syncDetails_->setVisible(form_.cloudSyncEnabled);
  if (syncKeyField_) {
    syncKeyField_->setPlaceholderText(syncKeySet_ ? QStringLiteral("Saved — type to replace")
                                                  : QStringLiteral("Paste this shop's sync key"));
  }
  if (!lastSyncedAt_) {
    lastSynced_->setText(QStringLiteral("Never synced yet."));
  } else {
    lastSynced_->setText(QStringLiteral("Last synced: ") +
                         settings_form::localTimeText(*lastSyncedAt_).value_or(*lastSyncedAt_));
  }
  catalogue::setBusyLabel(syncNowButton_, syncing_, QStringLiteral("Sync now"),
                          QStringLiteral("Syncing…"));
  syncMessageLine_->setText(syncMessage_);
  syncMessageLine_->setVisible(!syncMessage_.isEmpty());

  if (exportButton_) {
    catalogue::setBusyLabel(exportButton_, exporting_, QStringLiteral("Export database"),
                            QStringLiteral("Exporting…"));
    catalogue::setBusyLabel(importButton_, importing_, QStringLiteral("Import database"),
                            QStringLiteral("Importing…"));
    backupMessageLine_->setText(backupMessage_);
    backupMessageLine_->setVisible(!backupMessage_.isEmpty());
  }

  errorBanner_->setMessage(saveError_);
  savedLine_->setVisible(saved_);
  catalogue::setBusyLabel(saveButton_, saving_, QStringLiteral("Save settings"));
}

void BrandingScreen::_redrawCategories() {
  noCategories_->setVisible(categories_.isEmpty());
  clearLayout(categoryRows_);
  for (const Category& category : categories_) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("categoryRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    QLabel* name = label(category.name, 13);
    name->setObjectName(QStringLiteral("categoryName"));
    layout->addWidget(name, 1);
    QPushButton* remove =
        button(QString(), QStringLiteral("deleteCategoryButton"), QStringLiteral("icon"));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setAccessibleName(QStringLiteral("Delete ") + category.name);
    setThemedIcon(remove, QStringLiteral("delete_outline"), &AppTokens::danger);
    connect(remove, &QPushButton::clicked, this, [this, category] { _deleteCategory(category); });
    layout->addWidget(remove);
    categoryRows_->addWidget(row);
  }
}

QCoro::Task<> BrandingScreen::_save() {
  saveError_.clear();
  saved_ = false;
  if (superAdmin_ && form_.softwareName.trimmed().isEmpty()) {
    saveError_ = QStringLiteral("Software name is required.");
    _redraw();
    co_return;
  }
  ApiClient* api = state_.api();
  if (!api) co_return;
  saving_ = true;
  _redraw();

  const nlohmann::json body = settings_form::body(form_, superAdmin_);
  AppState& state = state_;
  QPointer<BrandingScreen> self(this);
  std::optional<QString> failure;
  try {
    co_await api->updateSettings(body);
    // The sidebar, theme and money texts follow at once; the shell may close this screen here
    // when the new profile changes its navigation.
    co_await state.refreshSettings();
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!self) co_return;
  if (failure) {
    saveError_ = *failure;
  } else {
    saved_ = true;
    // A saved key is not kept on screen.
    if (state.settings()) syncKeySet_ = state.settings()->cloudSyncKeySet;
    form_.cloudSyncKey.clear();
    if (syncKeyField_) syncKeyField_->clear();
  }
  saving_ = false;
  _redraw();
}

QCoro::Task<> BrandingScreen::_pickImage(ImageSlot slot) {
  QPointer<BrandingScreen> self(this);
  std::optional<dialogs::PickedFile> file;
  try {
    QCoro::Task<std::optional<dialogs::PickedFile>> asking =
        dialogs::openFile(this, QStringLiteral("Choose image"), dialogs::kImageExtensions);
    file = co_await std::move(asking);
  } catch (const std::exception&) {
    co_return;  // an unreadable file counts as no choice
  }
  if (!self || !file) co_return;
  const QString dataUrl = imageDataUrl(QFileInfo(file->name).suffix(), file->bytes);
  if (slot == ImageSlot::logo)
    form_.logoUrl = dataUrl;
  else
    form_.faviconUrl = dataUrl;
  _redrawImages();
}

QCoro::Task<> BrandingScreen::_loadCategories() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<BrandingScreen> self(this);
  QList<Category> categories;
  try {
    const nlohmann::json answer = co_await api->listCategories();
    categories = listFromJson<Category>(answer.at("categories"), "Category");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  categories_ = categories;
  _redrawCategories();
}

QCoro::Task<> BrandingScreen::_addCategory() {
  const QString name = newCategory_->text().trimmed();
  if (name.isEmpty()) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<BrandingScreen> self(this);
  try {
    co_await api->createCategory(name);
  } catch (const std::exception& error) {
    if (self) showNotice(self, failureText(error));
    co_return;
  }
  if (!self) co_return;
  newCategory_->clear();
  co_await _loadCategories();
}

QCoro::Task<> BrandingScreen::_deleteCategory(Category category) {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<BrandingScreen> self(this);
  try {
    co_await api->deleteCategory(category.id);
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  co_await _loadCategories();
}

QCoro::Task<> BrandingScreen::_syncNow() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  syncing_ = true;
  syncMessage_.clear();
  _redraw();

  AppState& state = state_;
  QPointer<BrandingScreen> self(this);
  try {
    const nlohmann::json answer = co_await api->syncNow();
    // Only the time is taken: a settings member the till does not read must not turn a sync that
    // went through into "Sync failed".
    const nlohmann::json settings = answer.value("settings", nlohmann::json::object());
    const nlohmann::json synced =
        settings.is_object() ? settings.value("lastSyncedAt", nlohmann::json()) : nlohmann::json();
    if (self) {
      lastSyncedAt_ = synced.is_string()
                          ? std::optional(QString::fromStdString(synced.get<std::string>()))
                          : std::nullopt;
      syncMessage_ = QStringLiteral("Synced just now.");
    }
    co_await state.refreshSettings();
  } catch (const std::exception& error) {
    if (self) syncMessage_ = QStringLiteral("Sync failed: ") + failureText(error);
  }
  if (!self) co_return;
  syncing_ = false;
  _redraw();
}

QCoro::Task<> BrandingScreen::_exportDatabase() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  exporting_ = true;
  backupMessage_.clear();
  _redraw();

  QPointer<BrandingScreen> self(this);
  QString message;
  try {
    // Fetched before the save dialog opens, so a slow export never leaves the dialog waiting.
    const QByteArray bytes = co_await api->exportDatabase();
    if (!self) co_return;
    const QString suggested = QStringLiteral("orvanta-backup-") +
                              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                              QStringLiteral(".db");
    QCoro::Task<std::optional<QString>> asking = dialogs::savePath(
        this, QStringLiteral("Save database backup"), suggested, QStringLiteral("db"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!self) co_return;
    if (path) {
      writeWholeFile(*path, bytes);
      message = QStringLiteral("Backup saved to ") + *path;
    }
  } catch (const std::exception& error) {
    message = QStringLiteral("Export failed: ") + failureText(error);
  }
  if (!self) co_return;
  backupMessage_ = message;
  exporting_ = false;
  _redraw();
}

QCoro::Task<bool> BrandingScreen::_confirmImport() {
  dialogs::TypedQuestion question{
      QStringLiteral("Replace all data on this install?"),
      QStringLiteral("Importing replaces every product, sale, staff account, and setting "
                     "currently on this install with what's in the file you picked. This "
                     "cannot be undone from within the app.\n\nType IMPORT to confirm."),
      kImportWord, QStringLiteral("Replace data")};
  return dialogs::confirmTyped(this, std::move(question));
}

QCoro::Task<> BrandingScreen::_importDatabase() {
  QPointer<BrandingScreen> self(this);
  std::optional<dialogs::PickedFile> file;
  try {
    QCoro::Task<std::optional<dialogs::PickedFile>> asking =
        dialogs::openFile(this, QStringLiteral("Choose a database backup"), {QStringLiteral("db")});
    file = co_await std::move(asking);
  } catch (const std::exception&) {
    co_return;  // unreadable: nothing to import
  }
  if (!self || !file) co_return;
  QCoro::Task<bool> confirming = _confirmImport();
  const bool confirmed = co_await std::move(confirming);
  if (!self || !confirmed) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;
  importing_ = true;
  backupMessage_.clear();
  _redraw();

  // The closing dialog matters even when the user has moved on to another screen meanwhile.
  QPointer<QWidget> window(this->window());
  AppState& state = state_;
  QString message;
  bool imported = false;
  try {
    const nlohmann::json answer = co_await api->importDatabase(file->bytes);
    const auto text = answer.find("message");
    message = text != answer.end() && text->is_string()
                  ? QString::fromStdString(text->get<std::string>())
                  : QString::fromUtf8(kImportComplete);
    imported = true;
  } catch (const std::exception& error) {
    message = QStringLiteral("Import failed: ") + failureText(error);
  }
  if (self) {
    backupMessage_ = message;
    importing_ = false;
    _redraw();
  }
  if (!imported) co_return;

  // The look, the name and the money texts follow the imported settings at once.
  bool signedOut = false;
  try {
    co_await state.refreshSettings();
  } catch (const ApiException& refused) {
    signedOut = refused.statusCode() == 401;
  } catch (const std::exception&) {
  }
  if (signedOut) co_await state.logout();
  if (window) showImportComplete(window, signedOut);
}
