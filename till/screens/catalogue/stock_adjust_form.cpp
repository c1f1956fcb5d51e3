#include "screens/catalogue/stock_adjust_form.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/models.h"
#include "models/stock_records.h"
#include "screens/common/catalogue_parts.h"
#include "screens/common/form_until_accepted.h"
#include "screens/common/pricing.h"
#include "state/app_state.h"
#include "widgets/ui.h"

namespace stock_adjust {

namespace {

using Json = nlohmann::json;

struct Typed {
  QString quantity;
  QString reason;
  QString note;
};

// "-3", "−3" (the minus sign people paste) and "+2" all read; anything else is none.
std::optional<double> signedQuantity(QString text) {
  return catalogue::readNumber(text.replace(QChar(0x2212), QLatin1Char('-')));
}

QDialog* makeForm(QWidget* owner, const Product& product, const Typed& typed,
                  const QString& error) {
  auto* dialog = new QDialog(owner);
  dialog->setObjectName(QStringLiteral("stockAdjustDialog"));
  dialog->setWindowTitle(QStringLiteral("Adjust stock"));
  dialog->setMinimumWidth(380);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(10);
  auto* title = catalogue::label(QStringLiteral("Adjust stock — ") + product.name, 16, 600);
  title->setObjectName(QStringLiteral("adjustTitle"));
  title->setWordWrap(true);
  layout->addWidget(title);
  layout->addWidget(
      catalogue::label(QStringLiteral("In stock now: ") + quantityText(product.stockQty), 12, 400,
                       QStringLiteral("faint")));

  auto* quantityRow = new QHBoxLayout;
  QLineEdit* quantity =
      catalogue::labelledField(quantityRow, QStringLiteral("Quantity (+ in, − out)"),
                               QStringLiteral("adjustQuantityField"), true);
  quantity->setText(typed.quantity);
  layout->addLayout(quantityRow);

  auto* caption = new QLabel(QStringLiteral("Reason"));
  setStyleRole(caption, QStringLiteral("field"));
  layout->addWidget(caption);
  auto* reason = new QComboBox;
  reason->setObjectName(QStringLiteral("adjustReasonCombo"));
  reason->setAccessibleName(QStringLiteral("Reason"));
  for (const QString& choice : kReasons) reason->addItem(choice, choice);
  reason->setCurrentIndex(std::max(0, reason->findData(typed.reason)));
  layout->addWidget(reason);

  auto* noteRow = new QHBoxLayout;
  QLineEdit* note = catalogue::labelledField(noteRow, QStringLiteral("Note (required for Other)"),
                                             QStringLiteral("adjustNoteField"));
  note->setText(typed.note);
  layout->addLayout(noteRow);

  auto* banner = new ErrorBanner;
  banner->setObjectName(QStringLiteral("adjustError"));
  banner->setMessage(error);
  layout->addWidget(banner);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* cancel =
      catalogue::button(QStringLiteral("Cancel"), QStringLiteral("adjustCancelButton"));
  cancel->setAutoDefault(false);
  QPushButton* save =
      catalogue::button(QStringLiteral("Save adjustment"), QStringLiteral("adjustSaveButton"),
                        QStringLiteral("primary"));
  save->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
  quantity->setFocus();
  return dialog;
}

}  // namespace

QCoro::Task<bool> adjust(QWidget* owner, AppState& state, Product product) {
  ApiClient* api = state.api();
  if (!api) co_return false;
  QPointer<QWidget> alive(owner);
  Typed typed;
  auto asking = formUntilAccepted<Json>(
      owner, [&](const QString& error) { return makeForm(owner, product, typed, error); },
      [&](const QDialog& form) -> QCoro::Task<Json> {
        typed.quantity = form.findChild<QLineEdit*>(QStringLiteral("adjustQuantityField"))->text();
        typed.reason = form.findChild<QComboBox*>(QStringLiteral("adjustReasonCombo"))
                           ->currentData()
                           .toString();
        typed.note = form.findChild<QLineEdit*>(QStringLiteral("adjustNoteField"))->text();
        const std::optional<double> quantity = signedQuantity(typed.quantity);
        // What is missing or wrong is the backend's to say, in its own words.
        Json body = {{"productId", product.id.toStdString()},
                     {"quantity", quantity ? Json(*quantity) : Json()},
                     {"reason", typed.reason.toStdString()},
                     {"note", typed.note.trimmed().toStdString()}};
        co_return co_await api->adjustStock(std::move(body));
      });
  const std::optional<Json> answer = co_await std::move(asking);
  if (!alive || !answer) co_return false;
  showNotice(owner, QStringLiteral("Stock of %1 adjusted.").arg(product.name));
  co_return true;
}

}  // namespace stock_adjust
