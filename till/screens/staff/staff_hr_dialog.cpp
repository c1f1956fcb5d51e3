#include "screens/staff/staff_hr_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <coroutine>
#include <stdexcept>

#include "screens/common/dialogs.h"
#include "screens/common/pricing.h"
#include "state/app_state.h"
#include "widgets/ui.h"

namespace {

constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 720;
constexpr int kLoadingBandHeight = 300;

const std::pair<const char*, const char*> kEntryTypes[] = {
    {"SALARY", "Salary"},   {"LOAN", "Loan"},           {"DEBT", "Debt"},
    {"ADVANCE", "Advance"}, {"REPAYMENT", "Repayment"},
};

const std::pair<const char*, const char*> kFrequencies[] = {
    {"MONTHLY", "Monthly"},
    {"WEEKLY", "Weekly"},
    {"DAILY", "Daily"},
};

QString entryTypeLabel(const QString& type) {
  for (const auto& [value, label] : kEntryTypes)
    if (type == QLatin1String(value)) return QString::fromUtf8(label);
  return type;
}

// Whole units, an exact half away from zero, no separators: 450.6 -> "451".
QString wholeNumberText(double value) {
  return QString::number(std::round(value), 'f', 0);
}

// A typed amount: blanks around it and thousands separators allowed; none for anything else.
std::optional<double> readDecimal(const QString& text) {
  return catalogue::readNumber(text);
}

std::optional<QDateTime> readIsoDateTime(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QDateTime moment = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!moment.isValid()) {
    const QDate day = QDate::fromString(*text, Qt::ISODate);
    if (day.isValid()) moment = day.startOfDay();
  }
  if (!moment.isValid()) return std::nullopt;
  return moment;
}

// "Mar 7, 2025"
QString longDateText(const QDate& date) {
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(date, QStringLiteral("MMM d, yyyy"));
}

nlohmann::json textOrNull(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return nullptr;
  return trimmed.toStdString();
}

struct ProfileDraft {
  QString phone, address, salary, frequency;
  std::optional<QDateTime> employmentDate;
  QString guarantorName, guarantorPhone, guarantorAddress, guarantorRelationship;
};

nlohmann::json profileBody(const ProfileDraft& draft) {
  nlohmann::json body = nlohmann::json::object();
  body["phone"] = textOrNull(draft.phone);
  body["address"] = textOrNull(draft.address);
  // An empty field clears the salary; a slip must not clear it too.
  std::optional<double> salary;
  if (!draft.salary.trimmed().isEmpty()) {
    salary = readDecimal(draft.salary);
    if (!salary) throw std::invalid_argument("Salary must be a number.");
  }
  body["salary"] = salary ? nlohmann::json(*salary) : nlohmann::json(nullptr);
  body["salaryFrequency"] = draft.frequency.toStdString();
  body["employmentDate"] =
      draft.employmentDate
          ? nlohmann::json(draft.employmentDate->toString(Qt::ISODateWithMs).toStdString())
          : nlohmann::json(nullptr);
  body["guarantorName"] = textOrNull(draft.guarantorName);
  body["guarantorPhone"] = textOrNull(draft.guarantorPhone);
  body["guarantorAddress"] = textOrNull(draft.guarantorAddress);
  body["guarantorRelationship"] = textOrNull(draft.guarantorRelationship);
  return body;
}

nlohmann::json paymentBody(const QString& userId, const QString& type, double amount,
                           const QString& note) {
  nlohmann::json body = nlohmann::json::object();
  body["userId"] = userId.toStdString();
  body["type"] = type.toStdString();
  body["amount"] = amount;
  body["note"] = textOrNull(note);
  return body;
}

// Replaces whatever is at `path` only once every byte is on disk.
void writeWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(
        QStringLiteral("could not write %1 (%2)").arg(path, file.errorString()).toStdString());
}

QLabel* fieldCaption(const QString& text) {
  auto* caption = new QLabel(text);
  caption->setProperty("role", QStringLiteral("field"));
  caption->setTextFormat(Qt::PlainText);
  return caption;
}

// A caption above a widget, as one grid cell.
QWidget* labelled(QLabel* caption, QWidget* field) {
  auto* cell = new QWidget;
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  caption->setBuddy(field);
  layout->addWidget(caption);
  layout->addWidget(field);
  return cell;
}

QLineEdit* lineEdit(const QString& objectName) {
  auto* field = new QLineEdit;
  field->setObjectName(objectName);
  return field;
}

QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
  return label;
}

// Resumes a coroutine once `object` has been destroyed, from the event loop rather than from
// inside the destructor.
struct Destroyed {
  QPointer<QObject> object;
  bool await_ready() const noexcept { return object.isNull(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    QObject::connect(object, &QObject::destroyed,
                     [waiting] { QTimer::singleShot(0, [waiting] { waiting.resume(); }); });
  }
  void await_resume() const noexcept {}
};

}  // namespace

StaffHrDialog::StaffHrDialog(AppState& state, StaffMember member, QWidget* parent)
    : ClickOutsideDialog(parent), state_(state), member_(std::move(member)) {
  setObjectName(QStringLiteral("staffHrDialog"));
  setWindowTitle(member_.name);
  setMaximumSize(kMaxWidth, kMaxHeight);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget;
  outer->addWidget(pages_);

  loadingBand_ = new QWidget;
  loadingBand_->setObjectName(QStringLiteral("loadingBand"));
  loadingBand_->setFixedHeight(kLoadingBandHeight);
  auto* bandLayout = new QVBoxLayout(loadingBand_);
  bandLayout->addWidget(new BusyRing(28), 0, Qt::AlignCenter);
  pages_->addWidget(loadingBand_);

  failedBand_ = new QWidget;
  failedBand_->setObjectName(QStringLiteral("loadFailed"));
  failedBand_->setFixedHeight(kLoadingBandHeight);
  auto* failedLayout = new QVBoxLayout(failedBand_);
  failedLayout->addStretch(1);
  auto* failedTitle = new QLabel(QStringLiteral("Could not load this HR record."));
  failedTitle->setAlignment(Qt::AlignCenter);
  failedLayout->addWidget(failedTitle);
  failedText_ = new QLabel;
  failedText_->setObjectName(QStringLiteral("loadFailedText"));
  failedText_->setProperty("role", QStringLiteral("faint"));
  failedText_->setTextFormat(Qt::PlainText);
  failedText_->setWordWrap(true);
  failedText_->setAlignment(Qt::AlignCenter);
  failedLayout->addWidget(failedText_);
  auto* retry = new QPushButton(QStringLiteral("Retry"));
  retry->setObjectName(QStringLiteral("retryButton"));
  retry->setProperty("role", QStringLiteral("primary"));
  connect(retry, &QPushButton::clicked, this, [this] { _firstLoad(); });
  failedLayout->addSpacing(8);
  failedLayout->addWidget(retry, 0, Qt::AlignCenter);
  failedLayout->addStretch(1);
  pages_->addWidget(failedBand_);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("hrContent"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  content_ = new QWidget;
  auto* contentLayout = new QVBoxLayout(content_);
  contentLayout->setContentsMargins(24, 20, 24, 24);
  contentLayout->setSpacing(10);
  _buildContent(contentLayout);
  scroll->setWidget(content_);
  pages_->addWidget(scroll);

  resize(kMaxWidth, kLoadingBandHeight);
  _redraw();
  _firstLoad();
}

void StaffHrDialog::_buildContent(QVBoxLayout* layout) {
  // 1. Who this is, with the ID card download and the close button.
  auto* header = new QHBoxLayout;
  auto* who = new QVBoxLayout;
  who->setSpacing(2);
  auto* name = new QLabel(member_.name);
  name->setObjectName(QStringLiteral("memberName"));
  name->setTextFormat(Qt::PlainText);
  name->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
  auto* meta = new QLabel(member_.staffCode + QStringLiteral(" · ") + member_.email);
  meta->setObjectName(QStringLiteral("memberMeta"));
  meta->setTextFormat(Qt::PlainText);
  meta->setProperty("role", QStringLiteral("faint"));
  who->addWidget(name);
  who->addWidget(meta);
  header->addLayout(who, 1);
  auto* download = new QPushButton(QStringLiteral("Download ID card"));
  download->setObjectName(QStringLiteral("downloadIdCardButton"));
  setThemedIcon(download, QStringLiteral("badge"), &AppTokens::text);
  connect(download, &QPushButton::clicked, this, [this] { _downloadIdCard(); });
  header->addWidget(download, 0, Qt::AlignTop);
  auto* close = new QPushButton;
  close->setObjectName(QStringLiteral("closeButton"));
  close->setProperty("role", QStringLiteral("icon"));
  close->setToolTip(QStringLiteral("Close"));
  setThemedIcon(close, QStringLiteral("close"), &AppTokens::textMuted);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  header->addWidget(close, 0, Qt::AlignTop);
  layout->addLayout(header);

  // 2. The outcome of the last ID card download.
  messageLabel_ = new QLabel;
  messageLabel_->setObjectName(QStringLiteral("idCardMessage"));
  messageLabel_->setProperty("role", QStringLiteral("muted"));
  messageLabel_->setTextFormat(Qt::PlainText);
  messageLabel_->setWordWrap(true);
  layout->addWidget(messageLabel_);

  // 3. The HR record.
  layout->addSpacing(6);
  layout->addWidget(heading(QStringLiteral("HR record")));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  phone_ = lineEdit(QStringLiteral("phoneField"));
  address_ = lineEdit(QStringLiteral("addressField"));
  employmentDateButton_ = new QPushButton;
  employmentDateButton_->setObjectName(QStringLiteral("employmentDateButton"));
  employmentDateButton_->setStyleSheet(QStringLiteral("text-align: left; padding-left: 10px;"));
  connect(employmentDateButton_, &QPushButton::clicked, this, [this] { _pickEmploymentDate(); });
  salary_ = lineEdit(QStringLiteral("salaryField"));
  salary_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  auto* salaryCaption =
      fieldCaption(QStringLiteral("Salary (") + _currency() + QStringLiteral(")"));
  salaryCaption->setObjectName(QStringLiteral("salaryLabel"));
  frequencyBox_ = new QComboBox;
  frequencyBox_->setObjectName(QStringLiteral("frequencyField"));
  for (const auto& [value, label] : kFrequencies)
    frequencyBox_->addItem(QString::fromUtf8(label), QString::fromUtf8(value));
  connect(frequencyBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    frequency_ = index < 0 ? QStringLiteral("MONTHLY") : frequencyBox_->itemData(index).toString();
  });
  grid->addWidget(labelled(fieldCaption(QStringLiteral("Phone number")), phone_), 0, 0);
  grid->addWidget(labelled(fieldCaption(QStringLiteral("Address")), address_), 0, 1);
  grid->addWidget(labelled(fieldCaption(QStringLiteral("Employment date")), employmentDateButton_),
                  1, 0);
  grid->addWidget(labelled(salaryCaption, salary_), 1, 1);
  grid->addWidget(labelled(fieldCaption(QStringLiteral("Frequency")), frequencyBox_), 2, 0);
  layout->addLayout(grid);

  // 4. The guarantor.
  auto* guarantor = new QLabel(QStringLiteral("Guarantor"));
  guarantor->setProperty("role", QStringLiteral("caption"));
  layout->addSpacing(4);
  layout->addWidget(guarantor);
  auto* guarantorGrid = new QGridLayout;
  guarantorGrid->setHorizontalSpacing(12);
  guarantorGrid->setVerticalSpacing(10);
  guarantorName_ = lineEdit(QStringLiteral("guarantorNameField"));
  guarantorPhone_ = lineEdit(QStringLiteral("guarantorPhoneField"));
  guarantorAddress_ = lineEdit(QStringLiteral("guarantorAddressField"));
  relationship_ = lineEdit(QStringLiteral("relationshipField"));
  guarantorGrid->addWidget(labelled(fieldCaption(QStringLiteral("Guarantor name")), guarantorName_),
                           0, 0);
  guarantorGrid->addWidget(
      labelled(fieldCaption(QStringLiteral("Guarantor phone")), guarantorPhone_), 0, 1);
  guarantorGrid->addWidget(
      labelled(fieldCaption(QStringLiteral("Guarantor address")), guarantorAddress_), 1, 0);
  guarantorGrid->addWidget(labelled(fieldCaption(QStringLiteral("Relationship")), relationship_), 1,
                           1);
  layout->addLayout(guarantorGrid);

  // 5. The one error text of the dialog, and the save.
  banner_ = new ErrorBanner;
  layout->addWidget(banner_);
  saveButton_ = new QPushButton(QStringLiteral("Save HR record"));
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  saveButton_->setProperty("role", QStringLiteral("primary"));
  connect(saveButton_, &QPushButton::clicked, this, [this] { _saveProfile(); });
  layout->addWidget(saveButton_, 0, Qt::AlignLeft);

  // 6. The ledger heading with the balance.
  auto* divider = new QFrame;
  divider->setProperty("role", QStringLiteral("divider"));
  layout->addSpacing(8);
  layout->addWidget(divider);
  layout->addSpacing(8);
  auto* ledgerHeading = new QHBoxLayout;
  ledgerHeading->addWidget(heading(QStringLiteral("Salary, loans & debts")), 1);
  balanceBadge_ = new AppBadge;
  balanceBadge_->setObjectName(QStringLiteral("balanceBadge"));
  ledgerHeading->addWidget(balanceBadge_);
  layout->addLayout(ledgerHeading);

  // 7. The next entry.
  auto* entry = new QHBoxLayout;
  entry->setSpacing(8);
  entryTypeBox_ = new QComboBox;
  entryTypeBox_->setObjectName(QStringLiteral("entryTypeField"));
  for (const auto& [value, label] : kEntryTypes)
    entryTypeBox_->addItem(QString::fromUtf8(label), QString::fromUtf8(value));
  connect(entryTypeBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    entryType_ = index < 0 ? QStringLiteral("SALARY") : entryTypeBox_->itemData(index).toString();
  });
  amount_ = lineEdit(QStringLiteral("amountField"));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  auto* amountCaption =
      fieldCaption(QStringLiteral("Amount (") + _currency() + QStringLiteral(")"));
  amountCaption->setObjectName(QStringLiteral("amountLabel"));
  note_ = lineEdit(QStringLiteral("noteField"));
  auto* record = new QPushButton(QStringLiteral("Record"));
  record->setObjectName(QStringLiteral("recordButton"));
  record->setProperty("role", QStringLiteral("primary"));
  connect(record, &QPushButton::clicked, this, [this] { _recordPayment(); });
  entry->addWidget(labelled(fieldCaption(QStringLiteral("Entry type")), entryTypeBox_), 2);
  entry->addWidget(labelled(amountCaption, amount_), 2);
  entry->addWidget(labelled(fieldCaption(QStringLiteral("Note (optional)")), note_), 3);
  entry->addWidget(record, 0, Qt::AlignBottom);
  layout->addLayout(entry);

  // 8. The entries.
  ledger_ = new QVBoxLayout;
  ledger_->setSpacing(6);
  layout->addSpacing(4);
  layout->addLayout(ledger_);
  layout->addStretch(1);
}

QString StaffHrDialog::_currency() const {
  return state_.settings() ? state_.settings()->currencySymbol : kDefaultCurrencySymbol;
}

QList<QWidget*> StaffHrDialog::paymentRows() const {
  return layoutWidgets(ledger_, QStringLiteral("paymentRow"));
}

QCoro::Task<> StaffHrDialog::_firstLoad() {
  loading_ = true;
  loadFailure_.reset();
  _redraw();
  QPointer<StaffHrDialog> self(this);
  std::optional<QString> failure;
  try {
    co_await _load();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self || !failure) co_return;
  self->loadFailure_ = failure;
  self->_redraw();
}

QCoro::Task<> StaffHrDialog::_load() {
  QPointer<StaffHrDialog> self(this);
  ApiClient* api = state_.api();
  const QString id = member_.id;

  const ApiClient::Json profileAnswer = co_await api->getStaffProfile(id);
  const StaffProfile profile =
      StaffProfile::fromJson(profileAnswer.value("profile", ApiClient::Json()));
  if (!self) co_return;
  const ApiClient::Json ledgerAnswer = co_await api->listStaffPayments(id);
  const ApiClient::Json list = ledgerAnswer.value("payments", ApiClient::Json::array());
  const QList<StaffPayment> payments = listFromJson<StaffPayment>(list, "payments");
  const ApiClient::Json balance = ledgerAnswer.value("balanceOwed", ApiClient::Json());
  const double balanceOwed = balance.is_number() ? balance.get<double>() : 0.0;
  if (!self) co_return;

  phone_->setText(profile.phone.value_or(QString()));
  address_->setText(profile.address.value_or(QString()));
  // To the kobo: the field is saved as it shows.
  salary_->setText(profile.salary ? catalogue::amountFieldText(*profile.salary) : QString());
  frequency_ = profile.salaryFrequency.value_or(QStringLiteral("MONTHLY"));
  employmentDate_ = readIsoDateTime(profile.employmentDate);
  guarantorName_->setText(profile.guarantorName.value_or(QString()));
  guarantorPhone_->setText(profile.guarantorPhone.value_or(QString()));
  guarantorAddress_->setText(profile.guarantorAddress.value_or(QString()));
  relationship_->setText(profile.guarantorRelationship.value_or(QString()));
  payments_ = payments;
  balanceOwed_ = balanceOwed;
  loading_ = false;
  loadFailure_.reset();
  _redraw();
}

QCoro::Task<> StaffHrDialog::_pickEmploymentDate() {
  QPointer<StaffHrDialog> self(this);
  const QDate first(2000, 1, 1);
  const QDate last(2100, 1, 1);
  QDate initial = employmentDate_ ? employmentDate_->date() : QDate::currentDate();
  initial = std::clamp(initial, first, last);
  QCoro::Task<std::optional<QDate>> asking = dialogs::pickDate(this, initial, first, last);
  const std::optional<QDate> picked = co_await std::move(asking);
  if (!self || !picked) co_return;
  employmentDate_ = QDateTime(*picked, QTime(0, 0));
  _redraw();
}

QCoro::Task<> StaffHrDialog::_saveProfile() {
  error_.reset();
  nlohmann::json body;
  try {
    body = profileBody({phone_->text(), address_->text(), salary_->text(), frequency_,
                        employmentDate_, guarantorName_->text(), guarantorPhone_->text(),
                        guarantorAddress_->text(), relationship_->text()});
  } catch (const std::invalid_argument& refused) {
    error_ = QString::fromUtf8(refused.what());
    _redraw();
    salary_->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  saving_ = true;
  _redraw();
  QPointer<StaffHrDialog> self(this);
  ApiClient* api = state_.api();
  try {
    co_await api->updateStaffProfile(member_.id, body);
    if (self) showNotice(self, QStringLiteral("HR record saved."), 4000);
  } catch (const std::exception& e) {
    if (self) self->error_ = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  self->saving_ = false;
  self->_redraw();
}

QCoro::Task<> StaffHrDialog::_recordPayment() {
  const std::optional<double> amount = readDecimal(amount_->text());
  if (!amount || !(*amount > 0)) {
    error_ = QStringLiteral("Enter a valid amount.");
    _redraw();
    co_return;
  }
  error_.reset();
  _redraw();
  const nlohmann::json body = paymentBody(member_.id, entryType_, *amount, note_->text());
  QPointer<StaffHrDialog> self(this);
  ApiClient* api = state_.api();
  try {
    co_await api->recordStaffPayment(body);
    if (!self) co_return;
    self->amount_->clear();
    self->note_->clear();
    co_await self->_load();
  } catch (const std::exception& e) {
    if (self) {
      self->error_ = QString::fromUtf8(e.what());
      self->_redraw();
    }
  }
}

QCoro::Task<> StaffHrDialog::_downloadIdCard() {
  message_ = QStringLiteral("Generating…");
  _redraw();
  QPointer<StaffHrDialog> self(this);
  ApiClient* api = state_.api();
  const QString suggested = QStringLiteral("id-card-") + member_.staffCode + QStringLiteral(".pdf");
  std::optional<QString> outcome;
  try {
    const QByteArray pdf = co_await api->downloadIdCard(member_.id);
    if (!self) co_return;
    QCoro::Task<std::optional<QString>> asking =
        dialogs::savePath(self, QStringLiteral("Save ID card"), suggested, QStringLiteral("pdf"));
    const std::optional<QString> path = co_await std::move(asking);
    if (!self) co_return;
    if (path) {
      writeWholeFile(*path, pdf);
      outcome = QStringLiteral("Saved to ") + *path;
    }
  } catch (const std::exception& e) {
    outcome = QStringLiteral("Could not generate: ") + QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  self->message_ = outcome;
  self->_redraw();
}

void StaffHrDialog::_redraw() {
  QWidget* page = loadFailure_ ? failedBand_ : loading_ ? loadingBand_ : pages_->widget(2);
  if (pages_->currentWidget() != page) {
    pages_->setCurrentWidget(page);
    resize(kMaxWidth, page == pages_->widget(2) ? kMaxHeight : kLoadingBandHeight);
  }
  failedText_->setText(loadFailure_.value_or(QString()));

  messageLabel_->setText(message_.value_or(QString()));
  messageLabel_->setVisible(message_.has_value());
  employmentDateButton_->setText(employmentDate_ ? longDateText(employmentDate_->date())
                                                 : QStringLiteral("Not set"));
  {
    const QSignalBlocker blocker(frequencyBox_);
    frequencyBox_->setCurrentIndex(frequencyBox_->findData(frequency_));
  }
  {
    const QSignalBlocker blocker(entryTypeBox_);
    entryTypeBox_->setCurrentIndex(entryTypeBox_->findData(entryType_));
  }
  banner_->setMessage(error_.value_or(QString()));
  saveButton_->setEnabled(!saving_);
  saveButton_->setText(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save HR record"));

  if (balanceOwed_ > 0) {
    balanceBadge_->setText(QStringLiteral("Owes ") + _currency() + wholeNumberText(balanceOwed_));
    balanceBadge_->setTone(BadgeTone::warning);
  } else {
    balanceBadge_->setText(QStringLiteral("No outstanding balance"));
    balanceBadge_->setTone(BadgeTone::success);
  }
  _redrawLedger();
}

void StaffHrDialog::_redrawLedger() {
  clearLayout(ledger_);
  if (payments_.isEmpty()) {
    auto* none = new QLabel(QStringLiteral("No payment history yet."));
    none->setObjectName(QStringLiteral("noPayments"));
    none->setProperty("role", QStringLiteral("faint"));
    ledger_->addWidget(none);
    return;
  }
  for (const StaffPayment& payment : payments_) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("paymentRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto* type = new AppBadge(
        entryTypeLabel(payment.type),
        payment.type == QLatin1String("REPAYMENT") ? BadgeTone::success : BadgeTone::neutral);
    type->setObjectName(QStringLiteral("paymentType"));
    layout->addWidget(type);
    auto* note = new ElidedLabel(payment.note.value_or(QString()));
    note->setObjectName(QStringLiteral("paymentNote"));
    note->setProperty("role", QStringLiteral("faint"));
    layout->addWidget(note, 1);
    auto* amount = new QLabel(_currency() + wholeNumberText(payment.amount));
    amount->setObjectName(QStringLiteral("paymentAmount"));
    amount->setTextFormat(Qt::PlainText);
    amount->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(amount);
    ledger_->addWidget(row);
  }
}

QCoro::Task<> showStaffHrDialog(QWidget* context, AppState& state, StaffMember member) {
  auto* dialog = new StaffHrDialog(state, std::move(member), context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  // A named awaiter: GCC 12 destroys the temporaries of a co_await expression twice, and a
  // second QPointer destruction corrupts the heap.
  Destroyed destroyed{dialog};
  co_await destroyed;
}
