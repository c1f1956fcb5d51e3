#pragma once

// Every modal question a screen asks goes through these functions, so that a scripted test can
// answer them instead of a person (setDialogHooks). Without hooks they open the real dialogs.
//
//   if (!dialogs::confirm(this, {tr("Delete Ada's account?"), tr("Their activity history is kept
//                                 for audit."), tr("Delete")})) return;
//   if (!dialogs::confirmTyped(this, {tr("Replace all data?"), tr("..."), "IMPORT",
//                                     tr("Replace data")})) return;
//   if (auto file = dialogs::openFile(this, tr("Choose image"), dialogs::kImageExtensions)) ...
//   if (auto path = dialogs::savePath(this, tr("Save backup"), "orvanta-backup-2025-03-07.db",
//                                     "db")) ...
//   if (auto day = dialogs::pickDate(this, QDate::currentDate(), first, last)) ...

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace dialogs {

// A yes/no question. Only the confirm button answers true; Cancel, Escape and closing the
// window answer false.
struct Question {
  QString title;
  QString text;
  QString confirmLabel;
  QString cancelLabel = QStringLiteral("Cancel");
  bool destructive = true;  // the confirm button is drawn as a danger button
};

// A question for destructive steps that cannot be undone: the confirm button is enabled only
// while the typed text, without surrounding blanks, is exactly `word` (case counts). Only the
// confirm button answers true.
struct TypedQuestion {
  QString title;
  QString text;
  QString word;
  QString confirmLabel;
  QString cancelLabel = QStringLiteral("Cancel");
};

// A file the user picked: its name without folders, and its bytes.
struct PickedFile {
  QString name;
  QByteArray bytes;
};

inline const QStringList kImageExtensions = {QStringLiteral("png"), QStringLiteral("jpg"),
                                             QStringLiteral("jpeg"), QStringLiteral("gif"),
                                             QStringLiteral("webp")};

bool confirm(QWidget* parent, const Question& question);
bool confirmTyped(QWidget* parent, const TypedQuestion& question);

// An open dialog limited to `extensions` (no dots). None when cancelled. A file that cannot be
// read throws std::runtime_error naming it.
std::optional<PickedFile> openFile(QWidget* parent, const QString& title,
                                   const QStringList& extensions);

// A save dialog offering `suggestedName`; the answer always ends in ".<extension>". None when
// cancelled. The caller writes the file.
std::optional<QString> savePath(QWidget* parent, const QString& title, const QString& suggestedName,
                                const QString& extension);

// A calendar limited to [first, last], opened on `initial`. None when cancelled.
std::optional<QDate> pickDate(QWidget* parent, const QDate& initial, const QDate& first,
                              const QDate& last);

// Test seam: each hook that is set answers in place of the real dialog.
struct Hooks {
  std::function<bool(const Question&)> confirm;
  std::function<bool(const TypedQuestion&)> confirmTyped;
  std::function<std::optional<PickedFile>(const QString& title, const QStringList& extensions)>
      openFile;
  std::function<std::optional<QString>(const QString& title, const QString& suggestedName,
                                       const QString& extension)>
      savePath;
  std::function<std::optional<QDate>(const QDate& initial, const QDate& first, const QDate& last)>
      pickDate;
};

// Installs `hooks` (none restores the real dialogs).
void setDialogHooks(std::optional<Hooks> hooks);

}  // namespace dialogs
