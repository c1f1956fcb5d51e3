#include "api/catalogue_answer.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <memory>

#include "api/byte_stream.h"
#include "api/off_thread.h"

namespace orvanta {

namespace {

// At most this much of the answer is taken at a time.
constexpr qint64 kSliceBytes = 512 * 1024;

struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// The products read into an index as they come: whether the answer is a delta shows only after
// its products, and a delta's few are then turned back into a list.
CatalogueAnswer readAnswer(ChunkSource& source) {
  CatalogueAnswer answer;
  ProductSearchIndex building;
  answer.list = readProductList(
      source, [&building](Product&& product) { building.append(std::move(product)); });
  if (answer.list.delta) {
    answer.list.products = building.toList();
  } else {
    building.finishAppending();
    answer.whole.emplace(std::move(building));
  }
  return answer;
}

// The lists have connections of their own, kept from one load to the next (a reload follows
// every sale), which the few MiB a list may hold back meanwhile do not hold up for other
// requests. Kept by the application, on its thread.
QNetworkAccessManager& catalogueNetwork() {
  static QPointer<QNetworkAccessManager> network;
  if (network.isNull()) network = new QNetworkAccessManager(QCoreApplication::instance());
  return *network;
}

// GETs the list with the client's identity and pushes a successful answer's body into `stream`
// as it arrives; the stream ends however the request ends. Answers the status.
QCoro::Task<int> receiveInto(const ApiClient& api, std::optional<qint64> since,
                             std::shared_ptr<ByteStream> stream) {
  QUrl url(api.baseUrl() + QStringLiteral("/api/products"));
  if (since) url.setQuery(QStringLiteral("since=") + QString::number(*since));
  QNetworkRequest request(url);
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("x-terminal-id", api.terminalId().toUtf8());
  if (api.token()) request.setRawHeader("Authorization", "Bearer " + api.token()->toUtf8());
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

  std::unique_ptr<QNetworkReply, LaterDeleter> reply(catalogueNetwork().get(request));
  QNetworkReply* started = reply.get();
  // Unread bytes wait in the reply up to this much; then it stops reading the connection.
  started->setReadBufferSize(kSliceBytes);
  const auto accepted = [started] {
    const int status = started->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
  };
  // Takes what has arrived while the reader keeps up, or all of it at the end. A refusal's
  // body is dropped: it is never read as a list.
  const auto take = [started, stream, accepted](bool all) {
    if (!accepted()) {
      started->readAll();
      return;
    }
    while (all || stream->wantsMore()) {
      const qint64 available = started->bytesAvailable();
      if (available <= 0) return;
      stream->push(started->read(std::min(available, kSliceBytes)));
    }
  };
  QObject::connect(started, &QNetworkReply::readyRead, started, [take] { take(false); });
  stream->setResume([started, take] {
    QMetaObject::invokeMethod(
        started, [take] { take(false); }, Qt::QueuedConnection);
  });
  // Gone before the reply: no resume reaches it afterwards, and the reader sees an end even
  // when this coroutine is dropped early.
  struct EndStream {
    ByteStream& stream;
    ~EndStream() {
      stream.setResume({});
      stream.finish();
    }
  } ending{*stream};
  co_await started;
  take(true);

  const QVariant status = started->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = started->error();
  const bool connectionLevel =
      error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
  if (!status.isValid() || connectionLevel) {
    throw NetworkException(started->errorString(), error);
  }
  co_return status.toInt();
}

}  // namespace

QCoro::Task<CatalogueAnswer> readCatalogue(const ApiClient& api, std::optional<qint64> since) {
  auto stream = std::make_shared<ByteStream>();
  // The reader starts now and waits on its worker for the bytes.
  // Started in its own statement: GCC 12 destroys temporaries of a co_await expression twice.
  auto reading = offThread([stream] { return readAnswer(*stream); });
  int status = 0;
  std::exception_ptr transport;
  try {
    status = co_await receiveInto(api, since, stream);
  } catch (...) {
    transport = std::current_exception();
  }
  // The stream has ended either way, so the reader ends too: wait for it before answering.
  std::optional<CatalogueAnswer> answer;
  std::exception_ptr readFailure;
  try {
    answer.emplace(co_await std::move(reading));
  } catch (...) {
    readFailure = std::current_exception();
  }
  if (transport) std::rethrow_exception(transport);
  if (status < 200 || status > 299) {
    throw ApiException(QStringLiteral("Could not load the products."), status);
  }
  if (readFailure) std::rethrow_exception(readFailure);
  co_return std::move(*answer);
}

}  // namespace orvanta
