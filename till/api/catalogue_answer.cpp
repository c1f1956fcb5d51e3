#include "api/catalogue_answer.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "api/byte_stream.h"
#include "api/inflating_source.h"
#include "api/off_thread.h"

namespace orvanta {

namespace {

// At most this much of the answer is taken at a time.
constexpr qint64 kSliceBytes = 512 * 1024;
// An answer up to this size (a delta after a sale) is read here once it is all in: handing it
// to a worker would cost more in thread switches than reading it does.
constexpr qsizetype kSmallBytes = 256 * 1024;

struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// The products read into an index as they come: whether the answer is a delta shows only after
// its products, and a delta's few are then turned back into a list.
CatalogueAnswer readAnswer(ChunkSource& arriving, bool compressed) {
  std::optional<InflatingSource> inflating;
  if (compressed) inflating.emplace(arriving);
  ChunkSource& source = compressed ? static_cast<ChunkSource&>(*inflating) : arriving;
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

struct Received {
  int status = 0;
  std::optional<QByteArray> small;  // a small answer's whole body, when no reader was started
  bool compressed = false;
};

bool onThisComputer(const QUrl& url) {
  const QString host = url.host();
  return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
         QHostAddress(host).isLoopback();
}

// Whether the answer's body is compressed, from its headers.
bool compressedBody(const QNetworkReply& reply) {
  const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
  return encoding == "gzip" || encoding == "deflate";
}

// GETs the list with the client's identity. A successful answer's body is held until it
// outgrows a small one; then `startReader` is called (with whether the body is compressed) and
// the body goes into `stream` as it arrives. The stream ends however the request ends.
QCoro::Task<Received> receiveInto(const ApiClient& api, std::optional<qint64> since,
                                  Compression compression, std::shared_ptr<ByteStream> stream,
                                  std::function<void(bool)> startReader) {
  QUrl url(api.baseUrl() + QStringLiteral("/api/products"));
  if (since) url.setQuery(QStringLiteral("since=") + QString::number(*since));
  QNetworkRequest request(url);
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("x-terminal-id", api.terminalId().toUtf8());
  if (api.token()) request.setRawHeader("Authorization", "Bearer " + api.token()->toUtf8());
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // Named here, so the network layer hands the body over as it came (it would otherwise ask
  // for gzip itself and decompress on the interface thread).
  const bool compress = compression == Compression::Always || !onThisComputer(url);
  request.setRawHeader("Accept-Encoding", compress ? "gzip" : "identity");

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
  auto held = std::make_shared<QByteArray>();
  auto streaming = std::make_shared<bool>(false);
  const auto take = [started, stream, accepted, held, streaming, startReader](bool all) {
    if (!accepted()) {
      started->readAll();
      return;
    }
    while (!*streaming || all || stream->wantsMore()) {
      const qint64 available = started->bytesAvailable();
      if (available <= 0) return;
      QByteArray slice = started->read(std::min(available, kSliceBytes));
      if (*streaming) {
        stream->push(std::move(slice));
        continue;
      }
      held->append(slice);
      // Compressed, a small answer is smaller still: it is read here in full once it is in.
      const qsizetype small = compressedBody(*started) ? kSmallBytes / 16 : kSmallBytes;
      if (held->size() > small) {
        *streaming = true;
        startReader(compressedBody(*started));
        stream->push(std::exchange(*held, {}));
      }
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
  Received received{status.toInt(), std::nullopt, compressedBody(*started)};
  if (!*streaming) received.small = std::move(*held);
  co_return received;
}

}  // namespace

QCoro::Task<CatalogueAnswer> readCatalogue(const ApiClient& api, std::optional<qint64> since,
                                           Compression compression) {
  auto stream = std::make_shared<ByteStream>();
  // A large answer's reader starts on a worker once the answer outgrows a small one.
  std::optional<QCoro::Task<CatalogueAnswer>> reading;
  const auto startReader = [&reading, stream](bool compressed) {
    reading.emplace(offThread([stream, compressed] { return readAnswer(*stream, compressed); }));
  };
  Received received;
  std::exception_ptr transport;
  try {
    received = co_await receiveInto(api, since, compression, stream, startReader);
  } catch (...) {
    transport = std::current_exception();
  }
  // The stream has ended either way, so the reader ends too: wait for it before answering.
  std::optional<CatalogueAnswer> answer;
  std::exception_ptr readFailure;
  if (reading) {
    try {
      answer.emplace(co_await std::move(*reading));
    } catch (...) {
      readFailure = std::current_exception();
    }
  }
  if (transport) std::rethrow_exception(transport);
  if (received.status < 200 || received.status > 299) {
    throw ApiException(QStringLiteral("Could not load the products."), received.status);
  }
  if (readFailure) std::rethrow_exception(readFailure);
  if (!answer) {
    WholeAnswer whole(received.small.value_or(QByteArray()));
    answer.emplace(readAnswer(whole, received.compressed));
  }
  co_return std::move(*answer);
}

}  // namespace orvanta
