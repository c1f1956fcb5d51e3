#pragma once

// Pre-answers the till's modal questions (screens/dialogs.h) for as long as it exists, so a
// scripted test never blocks on a dialog. Answers are used in the order they were queued; a
// question with no queued answer is answered "no"/cancelled. Every question is recorded.
//
//   DialogAnswers answers;
//   answers.confirmNext(true);
//   QTest::mouseClick(deleteButton, Qt::LeftButton);
//   QCOMPARE(answers.questions().at(0).title, "Delete Ada's account?");

#include <QDate>
#include <QList>
#include <QQueue>
#include <QString>
#include <optional>

#include "screens/common/dialogs.h"

namespace test_support {

class DialogAnswers {
 public:
  // What a save or open dialog was asked.
  struct FileRequest {
    QString title;
    QString suggestedName;  // save only
    QStringList extensions;
  };
  struct DateRequest {
    QDate initial, first, last;
  };

  DialogAnswers();
  ~DialogAnswers();
  DialogAnswers(const DialogAnswers&) = delete;
  DialogAnswers& operator=(const DialogAnswers&) = delete;

  void confirmNext(bool answer) { confirms_.enqueue(answer); }
  void openNext(std::optional<dialogs::PickedFile> file) { opens_.enqueue(std::move(file)); }
  void saveNext(std::optional<QString> path) { saves_.enqueue(std::move(path)); }
  void dateNext(std::optional<QDate> date) { dates_.enqueue(date); }
  void textNext(std::optional<QString> text) { texts_.enqueue(std::move(text)); }
  void chooseNext(std::optional<QString> value) { choices_.enqueue(std::move(value)); }

  const QList<dialogs::Question>& questions() const { return questions_; }
  const QList<FileRequest>& openRequests() const { return openRequests_; }
  const QList<FileRequest>& saveRequests() const { return saveRequests_; }
  const QList<DateRequest>& dateRequests() const { return dateRequests_; }
  const QList<dialogs::TextQuestion>& textQuestions() const { return textQuestions_; }
  const QList<dialogs::ChoiceQuestion>& choiceQuestions() const { return choiceQuestions_; }

 private:
  QQueue<bool> confirms_;
  QQueue<std::optional<dialogs::PickedFile>> opens_;
  QQueue<std::optional<QString>> saves_;
  QQueue<std::optional<QDate>> dates_;
  QQueue<std::optional<QString>> texts_;
  QQueue<std::optional<QString>> choices_;
  QList<dialogs::TextQuestion> textQuestions_;
  QList<dialogs::ChoiceQuestion> choiceQuestions_;
  QList<dialogs::Question> questions_;
  QList<FileRequest> openRequests_;
  QList<FileRequest> saveRequests_;
  QList<DateRequest> dateRequests_;
};

}  // namespace test_support
