#include "screens/selling/open_shift_warning.h"

#include <QPointer>
#include <QWidget>

#include "api/api_client.h"
#include "screens/common/dialogs.h"
#include "state/app_state.h"
#include "widgets/time_text.h"

QCoro::Task<bool> confirmLeavingOpenShift(QWidget* parent, AppState& state, LeavingTill leaving) {
  ApiClient* api = state.api();
  if (!api || !state.user()) co_return true;
  QPointer<QWidget> alive(parent);
  ApiClient::Json shift;
  try {
    shift = (co_await api->currentShift()).value("shift", ApiClient::Json());
  } catch (const std::exception&) {
    co_return true;  // leaving is never held up by a backend that does not answer
  }
  if (!alive) co_return false;
  if (!shift.is_object()) co_return true;
  const QString opener = QString::fromStdString(shift.value("openedByName", std::string()));
  const QString since =
      localTimeText(QString::fromStdString(shift.value("openedAt", std::string())));
  dialogs::Question question{
      leaving.title,
      QStringLiteral("%1's shift, open since %2, stays open on this till with its cash in the "
                     "drawer. Close it on a count first, or the next person to sign in here can "
                     "continue it.")
          .arg(opener, since),
      leaving.confirmLabel, leaving.cancelLabel, false};
  QCoro::Task<bool> asking = dialogs::confirm(parent, std::move(question));
  co_return co_await std::move(asking);
}
