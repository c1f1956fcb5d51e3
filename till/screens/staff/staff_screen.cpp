#include "screens/staff/staff_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/failure_text.h"
#include "screens/common/dialogs.h"
#include "screens/staff/staff_hr_dialog.h"
#include "state/app_state.h"
#include "widgets/danger_text.h"
#include "widgets/ui.h"

namespace {

// The roles an account can be created with; super admins come only from first-run setup.
const std::pair<const char*, const char*> kCreatableRoles[] = {
    {"ADMIN", "Admin"},
    {"SUPERVISOR", "Supervisor"},
    {"DATA_ENTRY", "Data entry staff"},
    {"FRONT_DESK", "Front desk clerk"},
};

QLineEdit* addField(QVBoxLayout* layout, const QString& label, const QString& objectName) {
  auto* caption = new QLabel(label);
  caption->setProperty("role", QStringLiteral("field"));
  auto* field = new QLineEdit;
  field->setObjectName(objectName);
  caption->setBuddy(field);
  layout->addWidget(caption);
  layout->addWidget(field);
  return field;
}

nlohmann::json createBody(const QString& name, const QString& email, const QString& password,
                          const QString& role) {
  nlohmann::json body = nlohmann::json::object();
  body["name"] = name.toStdString();
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  body["role"] = role.toStdString();
  return body;
}

// The role a new account starts on: the one that may do least.
const QString kFirstRole = QStringLiteral("FRONT_DESK");

nlohmann::json roleBody(const QString& role) {
  nlohmann::json body = nlohmann::json::object();
  body["role"] = role.toStdString();
  return body;
}

nlohmann::json activeBody(bool active) {
  nlohmann::json body = nlohmann::json::object();
  body["active"] = active;
  return body;
}

}  // namespace

StaffScreen::StaffScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("staffScreen"));
  QVBoxLayout* layout = scrollingPage(this);

  auto* newButton = new QPushButton(QStringLiteral("New staff account"));
  newButton->setObjectName(QStringLiteral("newStaffButton"));
  newButton->setProperty("role", QStringLiteral("primary"));
  connect(newButton, &QPushButton::clicked, this, [this] {
    formShown_ = true;
    _redraw();
    name_->setFocus(Qt::OtherFocusReason);
  });
  layout->addWidget(new PageHeader(
      QStringLiteral("Staff"),
      QStringLiteral(
          "Create and manage staff accounts. Deleting an account keeps its activity log entries."),
      newButton));

  form_ = new SectionCard;
  form_->setObjectName(QStringLiteral("createForm"));
  auto* formLayout = form_->bodyLayout();
  formLayout->setSpacing(6);
  name_ = addField(formLayout, QStringLiteral("Name"), QStringLiteral("nameField"));
  email_ = addField(formLayout, QStringLiteral("Email"), QStringLiteral("emailField"));
  password_ = addField(formLayout, QStringLiteral("Password"), QStringLiteral("passwordField"));
  password_->setEchoMode(QLineEdit::Password);
  auto* roleCaption = new QLabel(QStringLiteral("Role"));
  roleCaption->setProperty("role", QStringLiteral("field"));
  roleBox_ = new QComboBox;
  roleBox_->setObjectName(QStringLiteral("roleField"));
  for (const auto& [value, label] : kCreatableRoles)
    roleBox_->addItem(QString::fromUtf8(label), QString::fromUtf8(value));
  roleBox_->setCurrentIndex(roleBox_->findData(role_));
  connect(roleBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
    role_ = index < 0 ? QStringLiteral("FRONT_DESK") : roleBox_->itemData(index).toString();
  });
  formLayout->addWidget(roleCaption);
  formLayout->addWidget(roleBox_);
  banner_ = new ErrorBanner;
  formLayout->addWidget(banner_);
  // A refusal is about what was typed: typing again takes it away.
  for (QLineEdit* field : {name_, email_, password_}) {
    connect(field, &QLineEdit::textEdited, this, [this] {
      if (!error_) return;
      error_.reset();
      banner_->clearMessage();
    });
  }
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 8, 0, 0);
  createButton_ = new QPushButton(QStringLiteral("Create account"));
  createButton_->setObjectName(QStringLiteral("createButton"));
  createButton_->setProperty("role", QStringLiteral("primary"));
  connect(createButton_, &QPushButton::clicked, this, [this] { _create(); });
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, [this] {
    formShown_ = false;
    error_.reset();
    _redraw();
  });
  buttons->addWidget(createButton_);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  formLayout->addLayout(buttons);
  layout->addWidget(form_);

  list_ = new SectionCard;
  list_->setObjectName(QStringLiteral("staffList"));
  rows_ = list_->bodyLayout();
  rows_->setSpacing(0);
  layout->addWidget(list_);
  layout->addStretch(1);

  // Rows paint their delete text in the danger colour themselves.
  connect(themeNotifier(), &ThemeNotifier::themeChanged, this, &StaffScreen::_redraw);
  _redraw();
}

QList<QWidget*> StaffScreen::staffRows() const {
  return layoutWidgets(rows_, QStringLiteral("staffRow"));
}

void StaffScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  _refresh();
}

QCoro::Task<> StaffScreen::_refresh() {
  const int generation = ++refreshGeneration_;
  QPointer<StaffScreen> self(this);
  ApiClient* api = state_.api();
  QList<StaffMember> staff;
  try {
    const ApiClient::Json answer = co_await api->listStaff();
    staff = listFromJson<StaffMember>(answer.value("staff", ApiClient::Json()), "staff");
  } catch (const std::exception&) {
    // The list stays as it was.
    co_return;
  }
  if (!self || generation != self->refreshGeneration_) co_return;
  self->staff_ = staff;
  self->_redraw();
}

QCoro::Task<> StaffScreen::_create() {
  error_.reset();
  const QString name = name_->text().trimmed();
  const QString email = email_->text().trimmed();
  const QString password = password_->text();
  if (name.isEmpty() || email.isEmpty() || password.size() < 6) {
    error_ = QStringLiteral("Name, email, and a password of at least 6 characters are required.");
    _redraw();
    QLineEdit* fault = name.isEmpty() ? name_ : email.isEmpty() ? email_ : password_;
    fault->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  creating_ = true;
  _redraw();

  QPointer<StaffScreen> self(this);
  ApiClient* api = state_.api();
  const nlohmann::json body = createBody(name, email, password, role_);
  try {
    co_await api->createStaff(body);
    if (self) {
      self->formShown_ = false;
      self->name_->clear();
      self->email_->clear();
      self->password_->clear();
      // The next account is someone else: it starts again on the least privileged role.
      self->role_ = kFirstRole;
      self->roleBox_->setCurrentIndex(self->roleBox_->findData(kFirstRole));
      self->_redraw();
      co_await self->_refresh();
    }
  } catch (const std::exception& e) {
    if (self) self->error_ = failureText(e);
  }
  if (!self) co_return;
  self->creating_ = false;
  self->_redraw();
  // A refusal of the backend is about the e-mail (taken or malformed) or the password.
  if (self->error_ && self->formShown_) {
    const bool aboutPassword = self->error_->contains(u"password", Qt::CaseInsensitive);
    (aboutPassword ? self->password_ : self->email_)->setFocus(Qt::OtherFocusReason);
  }
}

QCoro::Task<> StaffScreen::_toggleActive(StaffMember member) {
  QPointer<StaffScreen> self(this);
  ApiClient* api = state_.api();
  try {
    co_await api->updateStaff(member.id, activeBody(!member.active));
  } catch (const std::exception&) {
    co_return;
  }
  if (self) co_await self->_refresh();
}

QCoro::Task<> StaffScreen::_changeRole(StaffMember member) {
  QPointer<StaffScreen> self(this);
  dialogs::ChoiceQuestion question;
  question.title = QStringLiteral("Change ") + member.name + QStringLiteral("'s role");
  question.text = QStringLiteral(
      "The new role applies from their next action on any till, and the change is kept in the "
      "activity log.");
  for (const auto& [value, label] : kCreatableRoles)
    question.options.append({QString::fromUtf8(label), QString::fromUtf8(value)});
  question.current = member.role;
  question.confirmLabel = QStringLiteral("Change role");
  QCoro::Task<std::optional<QString>> asking = dialogs::choose(this, std::move(question));
  const std::optional<QString> role = co_await std::move(asking);
  if (!self || !role) co_return;
  ApiClient* api = state_.api();
  try {
    co_await api->updateStaff(member.id, roleBody(*role));
  } catch (const std::exception& e) {
    if (self) showNotice(self, failureText(e));
    co_return;
  }
  if (self) co_await self->_refresh();
}

QCoro::Task<> StaffScreen::_remove(StaffMember member) {
  QPointer<StaffScreen> self(this);
  dialogs::Question question{
      QStringLiteral("Delete ") + member.name + QStringLiteral("'s account?"),
      QStringLiteral("Their activity history is kept for audit."), QStringLiteral("Delete")};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed) co_return;
  ApiClient* api = state_.api();
  try {
    co_await api->deleteStaff(member.id);
  } catch (const std::exception& e) {
    if (self) showNotice(self, failureText(e));
    co_return;
  }
  if (self) co_await self->_refresh();
}

void StaffScreen::_redraw() {
  form_->setVisible(formShown_);
  banner_->setMessage(error_.value_or(QString()));
  createButton_->setEnabled(!creating_);
  createButton_->setText(creating_ ? QStringLiteral("Creating…")
                                   : QStringLiteral("Create account"));

  clearLayout(rows_);
  for (qsizetype i = 0; i < staff_.size(); ++i) {
    if (i > 0) {
      auto* line = new QFrame;
      line->setProperty("role", QStringLiteral("divider"));
      rows_->addWidget(line);
    }
    rows_->addWidget(_row(staff_[i]));
  }
}

QWidget* StaffScreen::_row(const StaffMember& member) {
  const bool isSelf = state_.user() && state_.user()->id == member.id;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("staffRow"));
  row->setProperty("staffId", member.id);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(8);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new QLabel(member.name + (isSelf ? QStringLiteral(" (you)") : QString()));
  name->setObjectName(QStringLiteral("staffName"));
  name->setTextFormat(Qt::PlainText);
  // The staff code is what a person types or scans to clock in.
  auto* email = new QLabel(member.staffCode.isEmpty()
                               ? member.email
                               : member.staffCode + QStringLiteral(" · ") + member.email);
  email->setObjectName(QStringLiteral("staffEmail"));
  email->setTextFormat(Qt::PlainText);
  email->setProperty("role", QStringLiteral("faint"));
  texts->addWidget(name);
  texts->addWidget(email);
  layout->addLayout(texts, 1);

  auto* roleBadge = new AppBadge(roleLabel(member.role), BadgeTone::accent);
  roleBadge->setObjectName(QStringLiteral("roleBadge"));
  layout->addWidget(roleBadge);
  auto* stateBadge =
      new AppBadge(member.active ? QStringLiteral("Active") : QStringLiteral("Deactivated"),
                   member.active ? BadgeTone::success : BadgeTone::neutral);
  stateBadge->setObjectName(QStringLiteral("stateBadge"));
  layout->addWidget(stateBadge);

  auto* hr = new QPushButton(QStringLiteral("HR record"));
  hr->setObjectName(QStringLiteral("hrButton"));
  hr->setProperty("role", QStringLiteral("link"));
  connect(hr, &QPushButton::clicked, this,
          [this, member] { showStaffHrDialog(this, state_, member); });
  layout->addWidget(hr);

  if (!isSelf && member.role != QLatin1String("SUPER_ADMIN")) {
    auto* changeRole = new QPushButton(QStringLiteral("Change role"));
    changeRole->setObjectName(QStringLiteral("changeRoleButton"));
    changeRole->setProperty("role", QStringLiteral("link"));
    connect(changeRole, &QPushButton::clicked, this, [this, member] { _changeRole(member); });
    layout->addWidget(changeRole);
    auto* toggle = new QPushButton(member.active ? QStringLiteral("Deactivate")
                                                 : QStringLiteral("Reactivate"));
    toggle->setObjectName(QStringLiteral("toggleButton"));
    toggle->setProperty("role", QStringLiteral("link"));
    connect(toggle, &QPushButton::clicked, this, [this, member] { _toggleActive(member); });
    layout->addWidget(toggle);
    auto* remove = new QPushButton(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setProperty("role", QStringLiteral("text"));
    paintDangerText(remove);
    connect(remove, &QPushButton::clicked, this, [this, member] { _remove(member); });
    layout->addWidget(remove);
  }
  return row;
}
