#include "screens/staff/attendance_screen.h"

#include <QAction>
#include <QBoxLayout>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "api/failure_text.h"
#include "screens/common/dialogs.h"
#include "screens/common/form_parts.h"
#include "state/app_state.h"
#include "widgets/ui.h"

namespace {

// Below this width the scan station and the policy card stand one above the other.
constexpr int kSideBySideMinWidth = 760;

const QLocale& usEnglish() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// A backend time or day as it stands, without moving it to this machine's zone.
std::optional<QDateTime> readMoment(const QString& text) {
  QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!moment.isValid()) {
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    if (day.isValid()) moment = day.startOfDay();
  }
  if (!moment.isValid()) return std::nullopt;
  return moment;
}

// "Mar 7"
QString dayText(const QString& text) {
  const auto moment = readMoment(text);
  return moment ? usEnglish().toString(moment->date(), QStringLiteral("MMM d")) : text;
}

// "8:05 AM", or "—" when there is no time.
QString timeText(const std::optional<QString>& text) {
  if (!text) return QStringLiteral("—");
  const auto moment = readMoment(*text);
  return moment ? usEnglish().toString(moment->time(), QStringLiteral("h:mm AP")) : *text;
}

nlohmann::json policyBody(const QString& resumption, const QString& checkout,
                          const QString& grace) {
  bool ok = false;
  const int minutes = grace.trimmed().toInt(&ok);
  nlohmann::json body = nlohmann::json::object();
  body["resumptionTime"] = resumption.trimmed().toStdString();
  body["checkoutTime"] = checkout.trimmed().toStdString();
  body["lateGraceMinutes"] = ok ? minutes : 0;
  return body;
}

QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
  return label;
}

QLabel* helpText(const QString& text) {
  auto* label = new QLabel(text);
  label->setProperty("role", QStringLiteral("faint"));
  label->setWordWrap(true);
  return label;
}

QLabel* plainLabel(const QString& text, const QString& objectName) {
  auto* label = new QLabel(text);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setProperty("role", QStringLiteral("divider"));
  return line;
}

}  // namespace

AttendanceScreen::AttendanceScreen(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      month_(QDateTime::currentDateTime().toString(Qt::ISODate).left(7)) {
  setObjectName(QStringLiteral("attendanceScreen"));
  QVBoxLayout* layout = scrollingPage(this);

  layout->addWidget(new PageHeader(
      QStringLiteral("Attendance"),
      QStringLiteral("Scan a staff ID card to clock in or out, set resumption/checkout times, and "
                     "review monthly attendance.")));

  cardRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  cardRow_->setSpacing(16);
  layout->addLayout(cardRow_);

  // The scan station: a scanner types the code and Enter into the focused field.
  auto* scanCard = new SectionCard;
  scanCard->setObjectName(QStringLiteral("scanCard"));
  auto* scanLayout = scanCard->bodyLayout();
  scanLayout->setSpacing(8);
  scanLayout->addWidget(heading(QStringLiteral("Scan station")));
  scanLayout->addWidget(
      helpText(QStringLiteral("First scan of the day clocks in; the next scan clocks out.")));
  scanField_ = new QLineEdit;
  scanField_->setObjectName(QStringLiteral("scanField"));
  scanField_->setPlaceholderText(QStringLiteral("Scan or type staff code…"));
  auto* badge = scanField_->addAction(QIcon(), QLineEdit::LeadingPosition);
  setThemedActionIcon(badge, QStringLiteral("badge"), &AppTokens::textMuted);
  connect(scanField_, &QLineEdit::returnPressed, this, [this] { _scan(scanField_->text()); });
  scanLayout->addWidget(scanField_);
  scanMessageLabel_ = plainLabel(QString(), QStringLiteral("scanMessage"));
  scanMessageLabel_->setWordWrap(true);
  scanLayout->addWidget(scanMessageLabel_);
  scanLayout->addStretch(1);
  cardRow_->addWidget(scanCard, 1);
  setFocusProxy(scanField_);

  if (_canViewPayroll()) {
    policyCard_ = new SectionCard;
    policyCard_->setObjectName(QStringLiteral("policyCard"));
    auto* policy = policyCard_->bodyLayout();
    policy->setSpacing(8);
    policy->addWidget(heading(QStringLiteral("Resumption & checkout time")));
    policy->addWidget(
        helpText(QStringLiteral("A clock-in after resumption + grace counts as late; a clock-out "
                                "before checkout counts as leaving early.")));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    auto addField = [fields](const QString& caption, const QString& objectName) {
      auto* column = new QVBoxLayout;
      column->setSpacing(4);
      auto* label = new QLabel(caption);
      label->setProperty("role", QStringLiteral("field"));
      auto* field = new QLineEdit;
      field->setObjectName(objectName);
      field->setMaximumWidth(140);
      label->setBuddy(field);
      column->addWidget(label);
      column->addWidget(field);
      fields->addLayout(column);
      return field;
    };
    _resumptionCtrl =
        addField(QStringLiteral("Resumption (HH:mm)"), QStringLiteral("resumptionField"));
    _checkoutCtrl = addField(QStringLiteral("Checkout (HH:mm)"), QStringLiteral("checkoutField"));
    _graceCtrl = addField(QStringLiteral("Grace (min)"), QStringLiteral("graceField"));
    _graceCtrl->setInputMethodHints(Qt::ImhDigitsOnly);
    fields->addStretch(1);
    policy->addLayout(fields);
    savePolicyButton_ = new QPushButton(QStringLiteral("Save policy"));
    savePolicyButton_->setObjectName(QStringLiteral("savePolicyButton"));
    savePolicyButton_->setProperty("role", QStringLiteral("primary"));
    connect(savePolicyButton_, &QPushButton::clicked, this, [this] { _savePolicy(); });
    policy->addWidget(savePolicyButton_, 0, Qt::AlignLeft);
    policyMessageLabel_ = plainLabel(QString(), QStringLiteral("policyMessage"));
    policyMessageLabel_->setProperty("role", QStringLiteral("muted"));
    policyMessageLabel_->setWordWrap(true);
    policy->addWidget(policyMessageLabel_);
    cardRow_->addWidget(policyCard_, 1);

    reportCard_ = new SectionCard;
    reportCard_->setObjectName(QStringLiteral("reportCard"));
    auto* reportLayout = reportCard_->bodyLayout();
    auto* reportHeadingLine = new QHBoxLayout;
    reportHeading_ = heading(QString());
    reportHeading_->setObjectName(QStringLiteral("reportHeading"));
    reportHeadingLine->addWidget(reportHeading_, 1);
    auto* changeMonth = new QPushButton(QStringLiteral("Change month"));
    changeMonth->setObjectName(QStringLiteral("changeMonthButton"));
    connect(changeMonth, &QPushButton::clicked, this, [this] { _changeMonth(); });
    reportHeadingLine->addWidget(changeMonth);
    reportLayout->addLayout(reportHeadingLine);
    reportRows_ = new QVBoxLayout;
    reportRows_->setSpacing(0);
    reportLayout->addLayout(reportRows_);
    layout->addWidget(reportCard_);

    recentCard_ = new SectionCard;
    recentCard_->setObjectName(QStringLiteral("recentCard"));
    auto* recentLayout = recentCard_->bodyLayout();
    recentLayout->addWidget(heading(QStringLiteral("Recent scans")));
    recentRows_ = new QVBoxLayout;
    recentRows_->setSpacing(0);
    recentLayout->addLayout(recentRows_);
    layout->addWidget(recentCard_);
  }
  layout->addStretch(1);

  // Chips paint with token colours of their own.
  connect(themeNotifier(), &ThemeNotifier::themeChanged, this, &AttendanceScreen::_redraw);
  _redraw();
}

bool AttendanceScreen::_canViewPayroll() const {
  if (!state_.user()) return false;
  const QString& role = state_.user()->role;
  return role == QLatin1String("SUPER_ADMIN") || role == QLatin1String("ADMIN") ||
         role == QLatin1String("SUPERVISOR");
}

QList<QWidget*> AttendanceScreen::reportRows() const {
  return reportRows_ ? layoutWidgets(reportRows_, QStringLiteral("reportRow")) : QList<QWidget*>();
}

QList<QWidget*> AttendanceScreen::scanRows() const {
  return recentRows_ ? layoutWidgets(recentRows_, QStringLiteral("scanRow")) : QList<QWidget*>();
}

void AttendanceScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  scanField_->setFocus(Qt::OtherFocusReason);
  _quietLoad();
}

void AttendanceScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  cardRow_->setDirection(width() >= kSideBySideMinWidth ? QBoxLayout::LeftToRight
                                                        : QBoxLayout::TopToBottom);
}

QCoro::Task<> AttendanceScreen::_quietLoad() {
  try {
    co_await _load();
  } catch (const std::exception&) {
    // Opening the screen or picking a month shows no failure; the screen stays as it was.
  }
}

QCoro::Task<> AttendanceScreen::_load() {
  if (!_canViewPayroll()) co_return;
  QPointer<AttendanceScreen> self(this);
  ApiClient* api = state_.api();
  const QString month = month_;

  const ApiClient::Json policyAnswer = co_await api->getAttendancePolicy();
  const AttendancePolicy policy =
      AttendancePolicy::fromJson(policyAnswer.value("policy", ApiClient::Json()));
  if (!self) co_return;
  const ApiClient::Json listAnswer = co_await api->listAttendance();
  const QList<AttendanceRecord> records = listFromJson<AttendanceRecord>(
      listAnswer.value("records", ApiClient::Json::array()), "records");
  if (!self) co_return;
  const ApiClient::Json reportAnswer = co_await api->attendanceReport(month);
  const QList<AttendanceReportRow> report = listFromJson<AttendanceReportRow>(
      reportAnswer.value("report", ApiClient::Json::array()), "report");
  if (!self) co_return;

  _resumptionCtrl->setText(policy.resumptionTime);
  _checkoutCtrl->setText(policy.checkoutTime);
  _graceCtrl->setText(QString::number(policy.lateGraceMinutes));
  records_ = records;
  report_ = report;
  _redraw();
}

QCoro::Task<> AttendanceScreen::_scan(QString code) {
  const QString trimmed = code.trimmed();
  if (trimmed.isEmpty()) co_return;
  // Taken: the field is ready for the next card whatever the answer (the message names the code).
  scanField_->clear();
  QPointer<AttendanceScreen> self(this);
  ApiClient* api = state_.api();
  try {
    const ApiClient::Json answer = co_await api->scanAttendance(trimmed);
    if (!self) co_return;
    QString name = code;
    const auto staff = answer.find("staff");
    if (staff != answer.end() && staff->is_object()) {
      const auto staffName = staff->find("name");
      if (staffName != staff->end() && staffName->is_string())
        name = QString::fromStdString(staffName->get<std::string>());
    }
    const auto action = answer.find("action");
    const bool clockedIn =
        action != answer.end() && action->is_string() && action->get<std::string>() == "IN";
    self->scanMessage_ =
        name + (clockedIn ? QStringLiteral(" clocked in.") : QStringLiteral(" clocked out."));
    self->scanError_ = false;
    self->scanField_->clear();
    self->_redraw();
    co_await self->_load();
  } catch (const std::exception& e) {
    if (self) {
      self->scanMessage_ = failureText(e);
      self->scanError_ = true;
      self->_redraw();
    }
  }
}

QCoro::Task<> AttendanceScreen::_savePolicy() {
  savingPolicy_ = true;
  policyMessage_.reset();
  _redraw();
  const nlohmann::json body =
      policyBody(_resumptionCtrl->text(), _checkoutCtrl->text(), _graceCtrl->text());
  QPointer<AttendanceScreen> self(this);
  ApiClient* api = state_.api();
  try {
    co_await api->updateAttendancePolicy(body);
    if (self) {
      self->policyMessage_ = QStringLiteral("Policy saved.");
      self->_redraw();
      co_await self->_load();
    }
  } catch (const std::exception& e) {
    if (self) self->policyMessage_ = failureText(e);
  }
  if (!self) co_return;
  self->savingPolicy_ = false;
  self->_redraw();
}

QCoro::Task<> AttendanceScreen::_changeMonth() {
  QPointer<AttendanceScreen> self(this);
  QCoro::Task<std::optional<QDate>> asking =
      dialogs::pickDate(this, QDate::currentDate(), QDate(2020, 1, 1), QDate(2100, 1, 1));
  const std::optional<QDate> picked = co_await std::move(asking);
  if (!self || !picked) co_return;
  month_ = picked->toString(Qt::ISODate).left(7);
  _redraw();
  co_await _quietLoad();
}

QLabel* AttendanceScreen::_statChip(const QString& label, const QColor& colour) {
  auto* chip = new QLabel(label);
  chip->setTextFormat(Qt::PlainText);
  chip->setProperty("chipColor", colour);
  chip->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, 0.12); "
                                     "border-radius: 4px; padding: 2px 6px; font-size: 11px; "
                                     "font-weight: 500;")
                          .arg(colour.name())
                          .arg(colour.red())
                          .arg(colour.green())
                          .arg(colour.blue()));
  return chip;
}

void AttendanceScreen::_redraw() {
  scanMessageLabel_->setText(scanMessage_.value_or(QString()));
  scanMessageLabel_->setVisible(scanMessage_.has_value());
  setStyleProperty(scanMessageLabel_, "tone",
                   scanError_ ? QStringLiteral("danger") : QStringLiteral("success"));
  if (!_canViewPayroll()) return;

  savePolicyButton_->setEnabled(!savingPolicy_);
  savePolicyButton_->setText(savingPolicy_ ? QStringLiteral("Saving…")
                                           : QStringLiteral("Save policy"));
  policyMessageLabel_->setText(policyMessage_.value_or(QString()));
  policyMessageLabel_->setVisible(policyMessage_.has_value());
  reportHeading_->setText(QStringLiteral("Monthly report — ") + month_);
  _redrawReport();
  _redrawRecent();
}

void AttendanceScreen::_redrawReport() {
  clearLayout(reportRows_);
  if (report_.isEmpty()) {
    auto* none = new QLabel(QStringLiteral("No staff records yet."));
    none->setObjectName(QStringLiteral("noReport"));
    none->setProperty("role", QStringLiteral("faint"));
    reportRows_->addWidget(none);
    return;
  }
  const AppTokens& tokens = tokensOf();
  for (qsizetype i = 0; i < report_.size(); ++i) {
    const AttendanceReportRow& entry = report_[i];
    if (i > 0) reportRows_->addWidget(divider());
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("reportRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(6);
    layout->addWidget(
        plainLabel(entry.staffName + QStringLiteral(" (") + entry.staffCode + QStringLiteral(")"),
                   QStringLiteral("reportName")),
        1);
    const struct {
      int count;
      const char* word;
      QColor colour;
      const char* objectName;
    } chips[] = {
        {entry.daysPresent, " present", tokens.success, "presentChip"},
        {entry.daysLate, " late", tokens.warning, "lateChip"},
        {entry.daysLeftEarly, " left early", tokens.warning, "leftEarlyChip"},
        {entry.daysAbsent, " absent", tokens.danger, "absentChip"},
    };
    for (const auto& chip : chips) {
      QLabel* label =
          _statChip(QString::number(chip.count) + QString::fromUtf8(chip.word), chip.colour);
      label->setObjectName(QString::fromUtf8(chip.objectName));
      layout->addWidget(label);
    }
    reportRows_->addWidget(row);
  }
}

void AttendanceScreen::_redrawRecent() {
  clearLayout(recentRows_);
  if (records_.isEmpty()) {
    auto* none = new QLabel(QStringLiteral("No attendance scans yet."));
    none->setObjectName(QStringLiteral("noScans"));
    recentRows_->addWidget(none);
    return;
  }
  const qsizetype shown = std::min<qsizetype>(records_.size(), kRecentScansShown);
  for (qsizetype i = 0; i < shown; ++i) {
    const AttendanceRecord& record = records_[i];
    if (i > 0) recentRows_->addWidget(divider());
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("scanRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    auto* day = plainLabel(dayText(record.date), QStringLiteral("scanDate"));
    day->setProperty("tone", QStringLiteral("faint"));
    day->setFixedWidth(60);
    layout->addWidget(day);
    layout->addWidget(plainLabel(record.staffName, QStringLiteral("scanName")), 1);
    auto* in = plainLabel(timeText(record.clockIn), QStringLiteral("scanIn"));
    in->setProperty("tone", record.late ? QStringLiteral("warning") : QStringLiteral("neutral"));
    in->setFixedWidth(80);
    layout->addWidget(in);
    // A night shift's clock-out falls on a later day than the record's: "6:05 AM +1".
    QString outText = timeText(record.clockOut);
    const qint64 laterDays =
        record.clockOut ? QDate::fromString(record.date.left(10), Qt::ISODate)
                              .daysTo(QDate::fromString(record.clockOut->left(10), Qt::ISODate))
                        : 0;
    if (laterDays > 0) outText += QStringLiteral(" +%1").arg(laterDays);
    auto* out = plainLabel(outText, QStringLiteral("scanOut"));
    if (laterDays > 0) out->setToolTip(QStringLiteral("Clocked out ") + dayText(*record.clockOut));
    out->setProperty("tone",
                     record.earlyDeparture ? QStringLiteral("warning") : QStringLiteral("neutral"));
    // Wide enough for "12:55 PM +1" as for a plain time.
    out->setFixedWidth(std::max(80, out->sizeHint().width()));
    layout->addWidget(out);
    recentRows_->addWidget(row);
  }
}
