#pragma once

#include <QNetworkReply>
#include <QString>
#include <exception>
#include <optional>
#include <string>

// The backend refused a request (any status outside 200-299), or the client refused to send it.
// `message` is the text screens show; what() returns it as UTF-8.
class ApiException : public std::exception {
 public:
  explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt);

  const QString& message() const { return message_; }
  // The HTTP status of the refused request; none when no answer was received.
  std::optional<int> statusCode() const { return statusCode_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::optional<int> statusCode_;
  std::string utf8_;
};

// No HTTP answer arrived: connection refused, unknown host, transfer interrupted. Carries the
// network layer's own text, which screens show as it is.
class NetworkException : public std::exception {
 public:
  NetworkException(QString message, QNetworkReply::NetworkError error);

  const QString& message() const { return message_; }
  QNetworkReply::NetworkError error() const { return error_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  QNetworkReply::NetworkError error_;
  std::string utf8_;
};
