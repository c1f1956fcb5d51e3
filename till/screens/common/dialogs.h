#pragma once

// Every modal question a screen asks goes through these functions, so that a scripted test can
// answer them instead of a person (setDialogHooks). Without hooks they open the real dialogs.
//
// Questions are awaited, never run in a nested event loop. The dialog is a window-modal child of
// `parent`, so it closes with its screen; the asker resumes from the event loop, and a question
// whose dialog went away first answers no (false, none). The asker still checks that it is
// alive before touching itself:
//
//   QPointer<StaffScreen> self(this);
//   dialogs::Question question{tr("Delete Ada's account?"),
//                              tr("Their activity history is kept for audit."), tr("Delete")};
//   QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
//   const bool confirmed = co_await std::move(asking);
//   if (!self || !confirmed) co_return;
//
// The same for confirmTyped, openFile ("Choose image", dialogs::kImageExtensions), savePath
// ("Save backup", "orvanta-backup-2025-03-07.db", "db") and pickDate (initial, first, last).
// The arguments are built before the statement that awaits: GCC 12 destroys temporaries of a
// co_await expression twice.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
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

// A question that needs a few words typed, such as the reason for a void. The confirm button is
// enabled only while the text, without surrounding blanks, is not empty; the answer is that
// trimmed text. Cancel, Escape and closing the window answer none.
struct TextQuestion {
  QString title;
  QString text;
  QString fieldLabel;
  QString confirmLabel;
  QString cancelLabel = QStringLiteral("Cancel");
  bool destructive = true;  // the confirm button is drawn as a danger button
};

// One option of a ChoiceQuestion: what it shows and what it answers.
struct ChoiceOption {
  QString label;
  QString value;
};

// A pick of one option from a short list (a drop-down), opened on `current`. The answer is the
// chosen option's value; none when cancelled or when the choice is left on `current`.
struct ChoiceQuestion {
  QString title;
  QString text;
  QList<ChoiceOption> options;
  QString current;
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

QCoro::Task<bool> confirm(QWidget* parent, Question question);
QCoro::Task<bool> confirmTyped(QWidget* parent, TypedQuestion question);
QCoro::Task<std::optional<QString>> askText(QWidget* parent, TextQuestion question);
QCoro::Task<std::optional<QString>> choose(QWidget* parent, ChoiceQuestion question);

// An open dialog limited to `extensions` (no dots). None when cancelled. A file that cannot be
// read throws std::runtime_error naming it.
QCoro::Task<std::optional<PickedFile>> openFile(QWidget* parent, QString title,
                                                QStringList extensions);

// A save dialog offering `suggestedName`; the answer always ends in ".<extension>". None when
// cancelled. The caller writes the file.
QCoro::Task<std::optional<QString>> savePath(QWidget* parent, QString title, QString suggestedName,
                                             QString extension);

// A calendar limited to [first, last], opened on `initial`. None when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last);

// Test seam: each hook that is set answers in place of the real dialog, at once.
struct Hooks {
  std::function<bool(const Question&)> confirm;
  std::function<bool(const TypedQuestion&)> confirmTyped;
  std::function<std::optional<QString>(const TextQuestion&)> askText;
  std::function<std::optional<QString>(const ChoiceQuestion&)> choose;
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
