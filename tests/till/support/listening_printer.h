#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace test_support {

// A network receipt printer: takes connections on 127.0.0.1 and keeps every byte it is sent.
class ListeningPrinter : public QObject {
 public:
  ListeningPrinter() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen");
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { received_ += socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
          ++jobs_;
          socket->deleteLater();
        });
      }
    });
  }
  int port() const { return server_.serverPort(); }
  const QByteArray& received() const { return received_; }
  // Connections that sent their job and closed.
  int jobs() const { return jobs_; }

 private:
  QTcpServer server_;
  QByteArray received_;
  int jobs_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
inline int closedPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen");
  const int port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace test_support
