#include "screens/selling/shift_dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "screens/common/report_parts.h"
#include "widgets/ui.h"

using report_parts::textLabel;

QDialog* makeShiftForm(QWidget* parent, const QString& title, const QString& text,
                       const QList<ShiftField>& fields, const QString& confirmLabel,
                       const QString& error) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("shiftForm"));
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(360);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(8);
  auto* heading = textLabel(title, 16, 600);
  heading->setObjectName(QStringLiteral("shiftFormTitle"));
  layout->addWidget(heading);
  if (!text.isEmpty()) {
    auto* note = textLabel(text, 12, 400, QStringLiteral("faint"));
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  QWidget* first = nullptr;
  for (const ShiftField& field : fields) {
    auto* caption = new QLabel(field.label);
    caption->setProperty("role", QStringLiteral("field"));
    layout->addWidget(caption);
    QWidget* input = nullptr;
    if (field.choices.isEmpty()) {
      input = new QLineEdit(field.value);
    } else {
      auto* combo = new QComboBox;
      for (const auto& [label, value] : field.choices) combo->addItem(label, value);
      combo->setCurrentIndex(std::max(0, combo->findData(field.value)));
      input = combo;
    }
    input->setObjectName(field.objectName);
    layout->addWidget(input);
    if (first == nullptr && qobject_cast<QLineEdit*>(input)) first = input;
  }
  auto* banner = new ErrorBanner;
  banner->setObjectName(QStringLiteral("shiftFormError"));
  banner->setMessage(error);
  layout->addWidget(banner);

  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("shiftFormCancel"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Enter anywhere in the form confirms it; left to Qt, the first button, Cancel, would.
  cancel->setAutoDefault(false);
  buttons->addWidget(cancel);
  auto* confirm = new QPushButton(confirmLabel);
  confirm->setObjectName(QStringLiteral("shiftFormConfirm"));
  confirm->setProperty("role", QStringLiteral("primary"));
  confirm->setDefault(true);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  buttons->addWidget(confirm, 1);
  layout->addLayout(buttons);
  if (first != nullptr) first->setFocus();
  return dialog;
}

QString shiftFormValue(const QDialog* form, const QString& objectName) {
  if (auto* edit = form->findChild<QLineEdit*>(objectName)) return edit->text();
  if (auto* combo = form->findChild<QComboBox*>(objectName)) return combo->currentData().toString();
  return {};
}

QDialog* makeShiftReportDialog(QWidget* parent, const nlohmann::json& shift,
                               const QString& currencySymbol) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("shiftReportDialog"));
  dialog->setWindowTitle(QStringLiteral("Shift report"));
  dialog->setMinimumWidth(360);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(6);
  layout->addWidget(textLabel(QStringLiteral("Shift closed"), 16, 600));
  auto text = [&](const char* key) {
    const auto it = shift.find(key);
    return it != shift.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : QString();
  };
  layout->addWidget(textLabel(
      localTimeText(text("openedAt")) + QStringLiteral(" – ") + localTimeText(text("closedAt")), 12,
      400, QStringLiteral("faint")));
  layout->addWidget(report_parts::divider());
  auto amount = [&](const char* key) {
    const auto it = shift.find(key);
    return it != shift.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  auto row = [&](const QString& label, const QString& value, bool bold = false,
                 const QString& tone = {}) {
    auto* line = new QHBoxLayout;
    line->addWidget(textLabel(label, 13, bold ? 600 : 400));
    line->addStretch(1);
    auto* shown = textLabel(value, 13, bold ? 600 : 400, tone);
    shown->setObjectName(QStringLiteral("shift:") + label);
    line->addWidget(shown);
    layout->addLayout(line);
  };
  auto moneyOf = [&](const char* key) { return money(amount(key), currencySymbol); };
  row(QStringLiteral("Opening float"), moneyOf("openingFloat"));
  row(QStringLiteral("Cash sales"), moneyOf("cashSales"));
  if (amount("bookingCash") != 0) row(QStringLiteral("Cash for rooms"), moneyOf("bookingCash"));
  row(QStringLiteral("Cash refunds"), QStringLiteral("−") + moneyOf("cashRefunds"));
  row(QStringLiteral("Cash in"), moneyOf("cashIn"));
  row(QStringLiteral("Cash out"), QStringLiteral("−") + moneyOf("cashOut"));
  row(QStringLiteral("Expected cash"), moneyOf("expectedCash"), true);
  row(QStringLiteral("Counted cash"), moneyOf("countedCash"), true);
  const double overShort = amount("overShort");
  row(overShort > 0   ? QStringLiteral("Over")
      : overShort < 0 ? QStringLiteral("Short")
                      : QStringLiteral("Over/short"),
      money(std::abs(overShort), currencySymbol), true,
      overShort < 0   ? QStringLiteral("danger")
      : overShort > 0 ? QStringLiteral("warning")
                      : QStringLiteral("success"));
  layout->addWidget(report_parts::divider());
  row(QStringLiteral("Card"), moneyOf("cardTotal"));
  row(QStringLiteral("Transfer"), moneyOf("transferTotal"));

  auto* close = new QPushButton(QStringLiteral("Done"));
  close->setObjectName(QStringLiteral("shiftReportClose"));
  close->setProperty("role", QStringLiteral("primary"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addSpacing(8);
  layout->addWidget(close);
  return dialog;
}
