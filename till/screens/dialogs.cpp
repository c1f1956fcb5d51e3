#include "screens/dialogs.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <stdexcept>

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

}  // namespace

bool confirm(QWidget* parent, const Question& question) {
  if (hooks() && hooks()->confirm) return hooks()->confirm(question);

  // The app's own look, wide enough for the whole title and text (the platform's message box
  // cut titles short).
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("confirmDialog"));
  dialog.setWindowTitle(question.title);
  dialog.setMinimumWidth(420);
  auto* layout = new QVBoxLayout(&dialog);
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
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, &dialog, &QDialog::accept);
  return dialog.exec() == QDialog::Accepted;
}

bool confirmTyped(QWidget* parent, const TypedQuestion& question) {
  if (hooks() && hooks()->confirmTyped) return hooks()->confirmTyped(question);

  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("typedConfirmDialog"));
  dialog.setWindowTitle(question.title);
  auto* layout = new QVBoxLayout(&dialog);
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
                   [accept, &question](const QString& typed) {
                     accept->setEnabled(typed.trimmed() == question.word);
                   });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Enter in the field must not confirm on a disabled button's behalf.
  return dialog.exec() == QDialog::Accepted && accept->isEnabled();
}

std::optional<PickedFile> openFile(QWidget* parent, const QString& title,
                                   const QStringList& extensions) {
  if (hooks() && hooks()->openFile) return hooks()->openFile(title, extensions);

  const QString path =
      QFileDialog::getOpenFileName(parent, title, documentsFolder(), filterFor(extensions));
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("Could not read %1: %2").arg(path, file.errorString()).toStdString());
  return PickedFile{QFileInfo(path).fileName(), file.readAll()};
}

std::optional<QString> savePath(QWidget* parent, const QString& title, const QString& suggestedName,
                                const QString& extension) {
  if (hooks() && hooks()->savePath) return hooks()->savePath(title, suggestedName, extension);

  QString path = QFileDialog::getSaveFileName(
      parent, title, documentsFolder() + QLatin1Char('/') + suggestedName, filterFor({extension}));
  if (path.isEmpty()) return std::nullopt;
  const QString suffix = QLatin1Char('.') + extension;
  if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
  return path;
}

std::optional<QDate> pickDate(QWidget* parent, const QDate& initial, const QDate& first,
                              const QDate& last) {
  if (hooks() && hooks()->pickDate) return hooks()->pickDate(initial, first, last);

  QDialog dialog(parent);
  auto* layout = new QVBoxLayout(&dialog);
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setMinimumDate(first);
  calendar->setMaximumDate(last);
  calendar->setSelectedDate(initial);
  calendar->setGridVisible(false);
  layout->addWidget(calendar);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return calendar->selectedDate();
}

void setDialogHooks(std::optional<Hooks> installed) {
  hooks() = std::move(installed);
}

}  // namespace dialogs
