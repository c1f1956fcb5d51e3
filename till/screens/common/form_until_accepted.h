#pragma once

// A form shown again until what was typed is accepted: a refusal, from a check of the till's
// own or from the backend, shows in the form itself and keeps what was typed.
//
//   QString typed;
//   auto asking = formUntilAccepted<Json>(
//       this, [&](const QString& error) { return makeShiftForm(this, ..., typed, error); },
//       [&](const QDialog& form) -> QCoro::Task<Json> {
//         typed = shiftFormValue(&form, "openingFloatField");  // before anything is awaited
//         if (typed.isEmpty()) throw std::runtime_error("Enter the opening float.");
//         co_return co_await api->openShift(...);
//       });
//   const std::optional<Json> answer = co_await std::move(asking);
//   if (!self) co_return;  // the owner may be gone
//   if (!answer) ...       // cancelled
//
// The task is made in a statement of its own: GCC 12 destroys temporaries of a co_await
// expression (here the std::function arguments) twice.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "screens/common/wait_until_closed.h"

// `makeForm` builds the form, a child of `owner`, showing the last refusal (empty at first).
// Each time the form is confirmed, `submit` reads it (before it awaits anything: the form is
// deleted once control returns to the event loop) and answers, or throws: the exception's text
// is the refusal the next form shows. The answer; none when the form is cancelled, closed or
// destroyed, or `owner` went away meanwhile.
template <typename Answer>
QCoro::Task<std::optional<Answer>> formUntilAccepted(
    QObject* owner, std::function<QDialog*(const QString& error)> makeForm,
    std::function<QCoro::Task<Answer>(const QDialog& form)> submit) {
  QPointer<QObject> alive(owner);
  QString error;
  while (true) {
    QPointer<QDialog> form = makeForm(error);
    const std::optional<int> result = co_await waitUntilClosed(form);
    if (!alive || !form) co_return std::nullopt;
    form->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    // Started in its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<Answer> sending = submit(*form);
    try {
      Answer answer = co_await std::move(sending);
      if (!alive) co_return std::nullopt;
      co_return answer;
    } catch (const std::exception& refusal) {
      if (!alive) co_return std::nullopt;
      error = QString::fromUtf8(refusal.what());
    }
  }
}
