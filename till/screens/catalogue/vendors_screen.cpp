#include "screens/catalogue/vendors_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "screens/common/catalogue_parts.h"
#include "screens/common/dialogs.h"
#include "state/app_state.h"
#include "widgets/ui.h"

using catalogue::button;
using catalogue::label;
using catalogue::labelledField;

namespace {

nlohmann::json textOrNull(const QString& text) {
  return text.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(text.toStdString());
}

}  // namespace

VendorsScreen::VendorsScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("vendorsScreen"));
  QVBoxLayout* page = scrollingPage(this);

  auto* add = button(QStringLiteral("Add vendor"), QStringLiteral("addVendorButton"),
                     QStringLiteral("primary"));
  connect(add, &QPushButton::clicked, this, [this] { _openDraft(); });
  page->addWidget(new PageHeader(
      QStringLiteral("Vendors & suppliers"),
      QStringLiteral("Who you stock from — link products to a vendor to track cost sources."),
      add));

  formCard_ = new SectionCard(20);
  formCard_->setObjectName(QStringLiteral("vendorForm"));
  QVBoxLayout* body = formCard_->bodyLayout();
  body->setSpacing(12);
  body->addWidget(label(QStringLiteral("New vendor"), 16, 600));
  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  name_ = labelledField(first, QStringLiteral("Vendor / business name"),
                        QStringLiteral("vendorNameField"));
  contact_ = labelledField(first, QStringLiteral("Contact person"), QStringLiteral("contactField"));
  body->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(12);
  phone_ = labelledField(second, QStringLiteral("Phone"), QStringLiteral("phoneField"));
  email_ = labelledField(second, QStringLiteral("Email"), QStringLiteral("emailField"));
  body->addLayout(second);
  auto* third = new QHBoxLayout;
  address_ = labelledField(third, QStringLiteral("Address"), QStringLiteral("addressField"));
  body->addLayout(third);
  errorBanner_ = new ErrorBanner;
  body->addWidget(errorBanner_);
  const catalogue::FormActions actions =
      catalogue::addFormActions(body, QStringLiteral("Save vendor"),
                                QStringLiteral("saveVendorButton"), QStringLiteral("cancelButton"));
  saveButton_ = actions.save;
  QPushButton* cancel = actions.cancel;
  page->addWidget(formCard_);

  catalogue::bindText(this, name_, draft_, &VendorForm::name);
  catalogue::bindText(this, contact_, draft_, &VendorForm::contactName);
  catalogue::bindText(this, phone_, draft_, &VendorForm::phone);
  catalogue::bindText(this, email_, draft_, &VendorForm::email);
  catalogue::bindText(this, address_, draft_, &VendorForm::address);
  connect(saveButton_, &QPushButton::clicked, this, [this] { _save(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    draft_.reset();
    error_.clear();
    ++draftGeneration_;
    _redraw();
  });

  auto* list = new SectionCard(20);
  empty_ = label(QStringLiteral("No vendors added yet."), 13, 400, QStringLiteral("faint"));
  empty_->setObjectName(QStringLiteral("noVendors"));
  list->bodyLayout()->addWidget(empty_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  list->bodyLayout()->addLayout(rows_);
  page->addWidget(list);
  page->addStretch(1);

  _redraw();
  _refresh();
}

QList<QWidget*> VendorsScreen::vendorRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget();
        row && row->objectName() == QLatin1String("vendorRow") && !row->isHidden())
      rows.append(row);
  return rows;
}

void VendorsScreen::_openDraft() {
  draft_ = VendorForm{};
  error_.clear();
  ++draftGeneration_;
  for (QLineEdit* field : {name_, contact_, phone_, email_, address_}) {
    const QSignalBlocker blocker(field);
    field->clear();
  }
  _redraw();
  name_->setFocus();
}

QCoro::Task<> VendorsScreen::_refresh() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<VendorsScreen> self(this);
  QList<Vendor> vendors;
  try {
    const ApiClient::Json answer = co_await api->listVendors();
    vendors = listFromJson<Vendor>(answer.at("vendors"), "Vendor");
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  self->vendors_ = vendors;
  self->_redraw();
}

QCoro::Task<> VendorsScreen::_save() {
  error_.clear();
  if (!draft_) co_return;
  const QString name = draft_->name.trimmed();
  if (name.isEmpty()) {
    error_ = QStringLiteral("Vendor name is required.");
    _redraw();
    co_return;
  }
  ApiClient* api = state_.api();
  if (!api) co_return;
  const nlohmann::json body = {
      {"name", name.toStdString()},
      {"contactName", textOrNull(draft_->contactName)},
      {"phone", textOrNull(draft_->phone)},
      {"email", textOrNull(draft_->email)},
      {"address", textOrNull(draft_->address)},
  };
  saving_ = true;
  _redraw();
  QPointer<VendorsScreen> self(this);
  const int generation = draftGeneration_;
  std::optional<QString> failure;
  try {
    co_await api->createVendor(body);
  } catch (const std::exception& error) {
    failure = catalogue::failureText(error);
  }
  if (!self) co_return;
  saving_ = false;
  if (generation == draftGeneration_) {
    if (failure) {
      error_ = *failure;
    } else {
      draft_.reset();
      ++draftGeneration_;
    }
  }
  _redraw();
  if (!failure) co_await _refresh();
}

QCoro::Task<> VendorsScreen::_remove(Vendor vendor) {
  QPointer<VendorsScreen> self(this);
  dialogs::Question question{
      QStringLiteral("Remove vendor?"),
      QStringLiteral("Remove \"%1\"? Products linked to it will become unassigned.")
          .arg(vendor.name),
      QStringLiteral("Remove")};
  QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
  const bool confirmed = co_await std::move(asking);
  if (!self || !confirmed) co_return;
  ApiClient* api = state_.api();
  if (!api) co_return;
  try {
    co_await api->deleteVendor(vendor.id);
  } catch (const std::exception&) {
    co_return;
  }
  if (!self) co_return;
  co_await _refresh();
}

void VendorsScreen::_redraw() {
  formCard_->setVisible(draft_.has_value());
  errorBanner_->setMessage(error_);
  catalogue::setBusyLabel(saveButton_, saving_, QStringLiteral("Save vendor"));

  empty_->setVisible(vendors_.isEmpty());
  clearLayout(rows_);
  for (int i = 0; i < vendors_.size(); ++i) {
    if (i > 0) rows_->addWidget(catalogue::divider());
    rows_->addWidget(_row(vendors_.at(i)));
  }
}

QWidget* VendorsScreen::_row(const Vendor& vendor) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("vendorRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = label(vendor.name, 14, 600);
  name->setObjectName(QStringLiteral("rowName"));
  texts->addWidget(name);
  const auto faintLine = [texts](const QString& text, const QString& objectName) {
    auto* line = label(text, 12, 400, QStringLiteral("faint"));
    line->setObjectName(objectName);
    line->setWordWrap(true);
    texts->addWidget(line);
  };
  const QString contact = vendor.contactName.value_or(QString());
  if (!contact.isEmpty()) faintLine(contact, QStringLiteral("rowContact"));
  QStringList reach;
  if (vendor.phone && !vendor.phone->isEmpty()) reach.append(*vendor.phone);
  if (vendor.email && !vendor.email->isEmpty()) reach.append(*vendor.email);
  if (!reach.isEmpty()) faintLine(reach.join(QStringLiteral(" · ")), QStringLiteral("rowReach"));
  const QString address = vendor.address.value_or(QString());
  if (!address.isEmpty()) faintLine(address, QStringLiteral("rowAddress"));
  layout->addLayout(texts, 1);

  auto* remove =
      button(QStringLiteral("Remove"), QStringLiteral("removeButton"), QStringLiteral("danger"));
  connect(remove, &QPushButton::clicked, this, [this, vendor] { _remove(vendor); });
  layout->addWidget(remove, 0, Qt::AlignTop);
  return row;
}
