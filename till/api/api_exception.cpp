/*
 * Builds both exceptions with a UTF-8 copy taken from message_, which must therefore stay declared
 * before utf8_.
 */
#include "api/api_exception.h"

#include <utility>

ApiException::ApiException(QString message, std::optional<int> statusCode)
    : message_(std::move(message)), statusCode_(statusCode), utf8_(message_.toStdString()) {}

NetworkException::NetworkException(QString message, QNetworkReply::NetworkError error)
    : message_(std::move(message)), error_(error), utf8_(message_.toStdString()) {}
