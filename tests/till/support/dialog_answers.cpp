#include "support/dialog_answers.h"

namespace test_support {

DialogAnswers::DialogAnswers() {
  dialogs::Hooks hooks;
  hooks.confirm = [this](const dialogs::Question& question) {
    questions_.append(question);
    return confirms_.isEmpty() ? false : confirms_.dequeue();
  };
  hooks.openFile = [this](const QString& title, const QStringList& extensions) {
    openRequests_.append({title, QString(), extensions});
    return opens_.isEmpty() ? std::nullopt : opens_.dequeue();
  };
  hooks.savePath = [this](const QString& title, const QString& suggestedName,
                          const QString& extension) {
    saveRequests_.append({title, suggestedName, {extension}});
    return saves_.isEmpty() ? std::nullopt : saves_.dequeue();
  };
  hooks.pickDate = [this](const QDate& initial, const QDate& first, const QDate& last) {
    dateRequests_.append({initial, first, last});
    return dates_.isEmpty() ? std::nullopt : dates_.dequeue();
  };
  hooks.askText = [this](const dialogs::TextQuestion& question) {
    textQuestions_.append(question);
    return texts_.isEmpty() ? std::nullopt : texts_.dequeue();
  };
  hooks.choose = [this](const dialogs::ChoiceQuestion& question) {
    choiceQuestions_.append(question);
    return choices_.isEmpty() ? std::nullopt : choices_.dequeue();
  };
  dialogs::setDialogHooks(std::move(hooks));
}

DialogAnswers::~DialogAnswers() {
  dialogs::setDialogHooks(std::nullopt);
}

}  // namespace test_support
