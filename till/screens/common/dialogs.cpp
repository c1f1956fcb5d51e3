#include "screens/common/dialogs.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "screens/common/wait_until_closed.h"
#include "theme/app_theme.h"

namespace dialogs {

namespace {

std::optional<Hooks>& hooks() {
  static std::optional<Hooks> installed;
  return installed;
}

// Linux file systems compare names by case, so "PHOTO.JPG" needs its own pattern.
QString filterFor(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) {
    patterns << QStringLiteral("*.") + extension.toLower();
    if (extension.toUpper() != extension.toLower())
      patterns << QStringLiteral("*.") + extension.toUpper();
  }
  return QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString documentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Opens `dialog` window-modal and waits for it to close. True when it was accepted and still
// exists: one that went away with its screen answers no. The dialog is deleted once control
// returns to the event loop, so the caller may still read it right after.
QCoro::Task<bool> accepted(QDialog* dialog) {
  const QPointer<QDialog> alive(dialog);
  const std::optional<int> result = co_await waitUntilClosed(dialog);
  if (!alive) co_return false;
  alive->deleteLater();
  co_return result == QDialog::Accepted;
}

}  // namespace

QCoro::Task<bool> confirm(QWidget* parent, Question question) {
  if (hooks() && hooks()->confirm) co_return hooks()->confirm(question);

  // The app's own look, wide enough for the whole title and text (the platform's message box
  // cut titles short).
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("confirmDialog"));
  dialog->setWindowTitle(question.title);
  dialog->setMinimumWidth(420);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 18);
  layout->setSpacing(10);
  auto* title = new QLabel(question.title);
  title->setObjectName(QStringLiteral("confirmTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  setStyleRole(title, QStringLiteral("title"));
  layout->addWidget(title);
  auto* text = new QLabel(question.text);
  text->setObjectName(QStringLiteral("confirmText"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  setStyleRole(text, QStringLiteral("muted"));
  layout->addWidget(text);
  layout->addSpacing(6);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(question.cancelLabel);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto* accept = new QPushButton(question.confirmLabel);
  accept->setObjectName(QStringLiteral("confirmButton"));
  setStyleRole(accept, question.destructive ? QStringLiteral("danger") : QStringLiteral("primary"));
  buttons->addWidget(cancel);
  buttons->addWidget(accept);
  layout->addLayout(buttons);
  // Enter keeps the safe answer; only a click or Space on the confirm button goes ahead.
  cancel->setDefault(true);
  accept->setAutoDefault(false);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
  co_return co_await accepted(dialog);
}

QCoro::Task<bool> confirmTyped(QWidget* parent, TypedQuestion question) {
  if (hooks() && hooks()->confirmTyped) co_return hooks()->confirmTyped(question);

  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("typedConfirmDialog"));
  dialog->setWindowTitle(question.title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setSpacing(12);
  auto* title = new QLabel(question.title);
  title->setTextFormat(Qt::PlainText);
  setStyleRole(title, QStringLiteral("title"));
  layout->addWidget(title);
  auto* text = new QLabel(question.text);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setMinimumWidth(360);
  layout->addWidget(text);
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("typedConfirmField"));
  field->setPlaceholderText(question.word);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox;
  QPushButton* cancel = buttons->addButton(question.cancelLabel, QDialogButtonBox::RejectRole);
  QPushButton* accept = buttons->addButton(question.confirmLabel, QDialogButtonBox::AcceptRole);
  cancel->setObjectName(QStringLiteral("typedConfirmCancel"));
  accept->setObjectName(QStringLiteral("typedConfirmAccept"));
  for (QPushButton* button : {cancel, accept}) button->setAutoDefault(false);
  setStyleRole(accept, QStringLiteral("danger"));
  accept->setEnabled(false);
  layout->addWidget(buttons);
  QObject::connect(field, &QLineEdit::textChanged, accept,
                   [accept, word = question.word](const QString& typed) {
                     accept->setEnabled(typed.trimmed() == word);
                   });
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  const QPointer<QPushButton> acceptButton(accept);
  const bool yes = co_await accepted(dialog);
  // Enter in the field must not confirm on a disabled button's behalf.
  co_return yes&& acceptButton && acceptButton->isEnabled();
}

// The frame of a question with a field: its title, its text when there is one, and a layout to
// add the field to.
static QDialog* fieldQuestion(QWidget* parent, const QString& objectName, const QString& titleText,
                              const QString& bodyText, int minimumWidth, QVBoxLayout*& layout) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(titleText);
  dialog->setMinimumWidth(minimumWidth);
  layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 20, 24, 18);
  layout->setSpacing(10);
  auto* title = new QLabel(titleText);
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  setStyleRole(title, QStringLiteral("title"));
  layout->addWidget(title);
  if (!bodyText.isEmpty()) {
    auto* text = new QLabel(bodyText);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    setStyleRole(text, QStringLiteral("muted"));
    layout->addWidget(text);
  }
  return dialog;
}

// Cancel and confirm at the end of a field question, wired to close it.
static QPushButton* fieldQuestionButtons(QDialog* dialog, QVBoxLayout* layout,
                                         const QString& cancelLabel, const QString& confirmLabel,
                                         const QString& confirmRole) {
  layout->addSpacing(6);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(cancelLabel);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto* accept = new QPushButton(confirmLabel);
  accept->setObjectName(QStringLiteral("confirmButton"));
  setStyleRole(accept, confirmRole);
  for (QPushButton* button : {cancel, accept}) button->setAutoDefault(false);
  buttons->addWidget(cancel);
  buttons->addWidget(accept);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
  return accept;
}

QCoro::Task<std::optional<QString>> askText(QWidget* parent, TextQuestion question) {
  if (hooks() && hooks()->askText) co_return hooks()->askText(question);

  QVBoxLayout* layout = nullptr;
  auto* dialog = fieldQuestion(parent, QStringLiteral("textQuestionDialog"), question.title,
                               question.text, 420, layout);
  auto* caption = new QLabel(question.fieldLabel);
  setStyleRole(caption, QStringLiteral("field"));
  layout->addWidget(caption);
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("textQuestionField"));
  caption->setBuddy(field);
  layout->addWidget(field);
  QPushButton* accept = fieldQuestionButtons(
      dialog, layout, question.cancelLabel, question.confirmLabel,
      question.destructive ? QStringLiteral("danger") : QStringLiteral("primary"));
  accept->setEnabled(false);
  QObject::connect(field, &QLineEdit::textChanged, accept, [accept](const QString& typed) {
    accept->setEnabled(!typed.trimmed().isEmpty());
  });
  // Enter after the words goes ahead, as the button would; never on blanks.
  QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, accept] {
    if (accept->isEnabled()) dialog->accept();
  });
  field->setFocus();
  const QPointer<QLineEdit> typed(field);
  if (!co_await accepted(dialog) || !typed) co_return std::nullopt;
  const QString answer = typed->text().trimmed();
  if (answer.isEmpty()) co_return std::nullopt;
  co_return answer;
}

QCoro::Task<std::optional<QString>> choose(QWidget* parent, ChoiceQuestion question) {
  if (hooks() && hooks()->choose) co_return hooks()->choose(question);

  QVBoxLayout* layout = nullptr;
  auto* dialog = fieldQuestion(parent, QStringLiteral("choiceDialog"), question.title,
                               question.text, 380, layout);
  auto* box = new QComboBox;
  box->setObjectName(QStringLiteral("choiceField"));
  for (const ChoiceOption& option : question.options) box->addItem(option.label, option.value);
  box->setCurrentIndex(std::max(0, box->findData(question.current)));
  layout->addWidget(box);
  fieldQuestionButtons(dialog, layout, question.cancelLabel, question.confirmLabel,
                       QStringLiteral("primary"));
  const QPointer<QComboBox> chosen(box);
  if (!co_await accepted(dialog) || !chosen) co_return std::nullopt;
  const QString value = chosen->currentData().toString();
  if (value == question.current) co_return std::nullopt;
  co_return value;
}

QCoro::Task<std::optional<PickedFile>> openFile(QWidget* parent, QString title,
                                                QStringList extensions) {
  if (hooks() && hooks()->openFile) co_return hooks()->openFile(title, extensions);

  auto* dialog = new QFileDialog(parent, title, documentsFolder(), filterFor(extensions));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  const QPointer<QFileDialog> picker(dialog);
  if (!co_await accepted(dialog) || !picker || picker->selectedFiles().isEmpty())
    co_return std::nullopt;
  const QString path = picker->selectedFiles().constFirst();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("Could not read %1: %2").arg(path, file.errorString()).toStdString());
  co_return PickedFile{QFileInfo(path).fileName(), file.readAll()};
}

QCoro::Task<std::optional<QString>> savePath(QWidget* parent, QString title, QString suggestedName,
                                             QString extension) {
  if (hooks() && hooks()->savePath) co_return hooks()->savePath(title, suggestedName, extension);

  auto* dialog = new QFileDialog(
      parent, title, documentsFolder() + QLatin1Char('/') + suggestedName, filterFor({extension}));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  const QPointer<QFileDialog> picker(dialog);
  if (!co_await accepted(dialog) || !picker || picker->selectedFiles().isEmpty())
    co_return std::nullopt;
  QString path = picker->selectedFiles().constFirst();
  if (path.isEmpty()) co_return std::nullopt;
  const QString suffix = QLatin1Char('.') + extension;
  if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
  co_return path;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first,
                                           QDate last) {
  if (hooks() && hooks()->pickDate) co_return hooks()->pickDate(initial, first, last);

  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("datePickerDialog"));
  auto* layout = new QVBoxLayout(dialog);
  auto* calendar = new QCalendarWidget(dialog);
  calendar->setMinimumDate(first);
  calendar->setMaximumDate(last);
  calendar->setSelectedDate(initial);
  calendar->setGridVisible(false);
  layout->addWidget(calendar);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  const QPointer<QCalendarWidget> picked(calendar);
  if (!co_await accepted(dialog) || !picked) co_return std::nullopt;
  co_return picked->selectedDate();
}

void setDialogHooks(std::optional<Hooks> installed) {
  hooks() = std::move(installed);
}

}  // namespace dialogs
