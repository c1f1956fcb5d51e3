#include "screens/selling/sell_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "widgets/themed_icon.h"

QDialog* makeHoldDialog(QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("holdDialog"));
  dialog->setWindowTitle(QStringLiteral("Hold this sale"));
  auto* root = new QVBoxLayout(dialog);
  root->setContentsMargins(24, 20, 24, 16);
  root->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("Hold this sale"));
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
  root->addWidget(title);
  auto* label = new QLabel(QStringLiteral("Note (optional)"));
  label->setProperty("role", QStringLiteral("field"));
  root->addWidget(label);
  auto* note = new QLineEdit;
  note->setObjectName(QStringLiteral("holdNote"));
  note->setPlaceholderText(QStringLiteral("e.g. Customer at counter 2"));
  note->setMinimumWidth(300);
  root->addWidget(note);

  auto* buttons = new QDialogButtonBox;
  auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("holdCancel"));
  auto* hold = buttons->addButton(QStringLiteral("Hold"), QDialogButtonBox::AcceptRole);
  hold->setObjectName(QStringLiteral("holdConfirm"));
  hold->setProperty("role", QStringLiteral("primary"));
  // Enter in the note confirms; the buttons must not grab it as the default button.
  cancel->setAutoDefault(false);
  hold->setAutoDefault(false);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(note, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  root->addWidget(buttons);
  note->setFocus();
  return dialog;
}

QString holdNote(const QDialog* holdDialog) {
  const auto* note = holdDialog->findChild<QLineEdit*>(QStringLiteral("holdNote"));
  return note != nullptr ? note->text() : QString();
}

QDialog* makePrinterPromptDialog(QWidget* parent, const QList<orvanta::SystemPrinter>& printers) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("printerPromptDialog"));
  dialog->setWindowTitle(QStringLiteral("No receipt printer set up yet"));
  auto* root = new QVBoxLayout(dialog);
  root->setContentsMargins(24, 20, 24, 16);
  root->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("No receipt printer set up yet"));
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
  root->addWidget(title);

  auto* content = new QWidget;
  content->setFixedWidth(340);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* intro = new QLabel(QStringLiteral(
      "Pick the printer connected to this PC to print receipts automatically from now on."));
  intro->setWordWrap(true);
  intro->setStyleSheet(QStringLiteral("font-size: 13px;"));
  column->addWidget(intro);
  if (printers.isEmpty()) {
    auto* none = new QLabel(QStringLiteral(
        "No printers found on this PC yet. Connect the Xprinter (or other USB printer), install "
        "its driver, then try again from Printers & drawer."));
    none->setObjectName(QStringLiteral("noPrintersFound"));
    none->setWordWrap(true);
    none->setProperty("tone", QStringLiteral("faint"));
    none->setStyleSheet(QStringLiteral("font-size: 12px;"));
    column->addWidget(none);
  }
  for (int i = 0; i < printers.size(); ++i) {
    auto* row = new QPushButton(printers[i].displayName);
    row->setObjectName(QStringLiteral("detectedPrinterRow"));
    row->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px;"));
    row->setAutoDefault(false);
    setThemedIcon(row, QStringLiteral("print"), &AppTokens::textMuted);
    QObject::connect(row, &QPushButton::clicked, dialog,
                     [dialog, i] { dialog->done(kPickedPrinter + i); });
    column->addWidget(row);
  }
  root->addWidget(content);

  auto* buttons = new QDialogButtonBox;
  auto* notNow = buttons->addButton(QStringLiteral("Not now"), QDialogButtonBox::RejectRole);
  notNow->setObjectName(QStringLiteral("notNowButton"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  root->addWidget(buttons);
  return dialog;
}
