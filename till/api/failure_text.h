#pragma once

#include <QString>
#include <exception>

// The text a screen shows for a failure: a refusal's or a network failure's own message,
// otherwise the exception's text.
QString failureText(const std::exception& error);
QString failureText(std::exception_ptr error);
