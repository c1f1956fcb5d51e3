/*
 * Looks for a QString message by run-time type before falling back to what(); the exception_ptr
 * overload rethrows to get there.
 */
#include "api/failure_text.h"

#include "api/api_exception.h"

QString failureText(const std::exception& error) {
  if (const auto* refusal = dynamic_cast<const ApiException*>(&error)) return refusal->message();
  if (const auto* network = dynamic_cast<const NetworkException*>(&error))
    return network->message();
  return QString::fromUtf8(error.what());
}

QString failureText(std::exception_ptr error) {
  try {
    // The pointer must not be null: rethrowing a null one is undefined.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return failureText(e);
  } catch (...) {
    return QStringLiteral("Something went wrong.");
  }
}
