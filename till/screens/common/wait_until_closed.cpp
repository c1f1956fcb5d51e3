#include "screens/common/wait_until_closed.h"

#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QPromise>
#include <memory>

QCoro::Task<std::optional<int>> waitUntilClosed(QDialog* dialog, bool modal) {
  // The promise is settled once: by the close, or by the dialog's destruction.
  auto promise = std::make_shared<QPromise<std::optional<int>>>();
  QFuture<std::optional<int>> future = promise->future();
  promise->start();
  auto settle = [promise](std::optional<int> result) {
    if (promise->future().isFinished()) return;
    promise->addResult(result);
    promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [settle](int result) { settle(result); });
  QObject::connect(dialog, &QObject::destroyed, [settle] { settle(std::nullopt); });
  if (modal) {
    dialog->open();
  } else {
    dialog->show();
  }
  co_return co_await future;
}
