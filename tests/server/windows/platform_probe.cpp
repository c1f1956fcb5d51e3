// The server's Windows platform files on their own, cross-compiled and run under Wine.
//   platform_probe <scratch folder>   runs the checks: one line each ("ok <check>" or
//                                     "FAILED <check>: <what>"); exit 0 when every check held
//   platform_probe --wait-for-stop    waits for a console stop request; exit 0 once it came

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <orvanta_server/platform/files.h>
#include <orvanta_server/platform/memory.h>
#include <orvanta_server/platform/sockets.h>
#include <orvanta_server/platform/stop_requests.h>
#include <orvanta_server/time_text.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "network_print.h"

namespace {

namespace platform = orvanta::server::platform;
using namespace std::chrono_literals;

// Decides the exit code. It is a plain int because expect() is called on the main thread alone;
// the helper threads hand their results back instead.
int failures = 0;

// Counts a failure and carries on, so one run reports on all the checks.
void expect(bool held, const std::string& check, const std::string& what = {}) {
  if (held) {
    std::cout << "ok " << check << "\n";
  } else {
    ++failures;
    std::cout << "FAILED " << check << (what.empty() ? "" : ": " + what) << "\n";
  }
}

void expectEqual(const std::string& actual, const std::string& expected, const std::string& check) {
  expect(actual == expected, check, "\"" + actual + "\", expected \"" + expected + "\"");
}

// On Windows a path made from a plain char string is read in the system's code page. Going through
// char8_t marks the bytes as UTF-8, so non-ASCII names survive.
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string contentOf(const std::string& path) {
  std::ifstream in(pathOf(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the text has left its buffer
// before a caller flushes or replaces the file.
void write(const std::string& path, const std::string& text) {
  std::ofstream(pathOf(path), std::ios::binary | std::ios::trunc) << text;
}

// The driver runs the probe in a zone one hour east of UTC without daylight saving.
void timeTexts() {
  const std::int64_t instant = 1741356300123;  // 2025-03-07T14:05:00.123Z
  expectEqual(orvanta::server::isoLocal(instant), "2025-03-07T15:05:00.123+01:00",
              "time text of a known instant");
  // The instant is 23:00 UTC on 7 March, which is 00:00 on the 8th one hour east. A day taken from
  // UTC would give the 7th.
  expectEqual(orvanta::server::localDay(1741388400000), "2025-03-08",
              "local day after local midnight");
  const auto midnight = orvanta::server::localDayStartMs("2025-03-08");
  expect(midnight == 1741388400000, "local midnight",
         midnight ? std::to_string(*midnight) : "none");
}

void files(const std::string& scratch) {
  const std::string target = scratch + "/data \xc3\xa9t\xc3\xa9.db";  // a non-ASCII name
  write(target, "old copy");
  // Both calls get the same target and both files exist at once, so the names have to differ.
  const std::string first = platform::createUniqueFile(target);
  const std::string second = platform::createUniqueFile(target);
  expect(first != second && first.rfind(target + ".tmp-", 0) == 0, "unique files beside a path",
         first + " / " + second);
  expect(std::filesystem::exists(pathOf(first)) && contentOf(first).empty(),
         "a unique file exists and is empty");

  write(first, "new copy");
  expect(platform::flushToDisk(first), "flush a written file to disk");
  expect(!platform::flushToDisk(scratch + "/missing"), "flush of a missing file fails");
  // The new copy is moved over the target, so its own name must be gone afterwards, while a failed
  // replace must leave the target's content alone.
  expect(platform::replaceFile(first, target), "replace an existing file");
  expectEqual(contentOf(target), "new copy", "replaced file holds the new content");
  expect(!std::filesystem::exists(pathOf(first)), "the replacing file is gone");
  expect(!platform::replaceFile(scratch + "/missing", target), "replace from a missing file fails");
  expectEqual(contentOf(target), "new copy", "a failed replace leaves the file");
  std::filesystem::remove(pathOf(second));
}

// Listens on a loopback port the system picks: the address is bound with port 0 and getsockname
// then tells the real one. Needs startSockets() to have run.
struct Listener {
  SOCKET socket = INVALID_SOCKET;
  int port = 0;
  Listener() {
    socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(socket, reinterpret_cast<sockaddr*>(&address), length);
    listen(socket, 4);
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { closesocket(socket); }
};

// Reads until the other side closes (0) or an error comes (negative), and returns what had arrived
// by then. It blocks while the connection stays open and silent.
std::string receiveAll(SOCKET socket) {
  std::string bytes;
  char buffer[65536];
  for (int n; (n = recv(socket, buffer, sizeof buffer, 0)) > 0;) bytes.append(buffer, n);
  return bytes;
}

int portOf(SOCKET socket, bool peer) {
  sockaddr_in address{};
  int length = sizeof address;
  if (peer) {
    getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length);
  } else {
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  }
  return ntohs(address.sin_port);
}

void sockets() {
  // Has to come first: socket calls fail on Windows until Winsock is started.
  expect(platform::startSockets(), "Winsock starts");
  expect(platform::isLoopbackAddress("127.0.0.5") && platform::isLoopbackAddress("::1") &&
             !platform::isLoopbackAddress("10.0.0.1") && !platform::isLoopbackAddress("localhost"),
         "loopback addresses told apart");

  // A print job of several send calls' worth reaches a listener byte for byte, ended by EOF.
  std::string job;
  // The pattern repeats every 251 bytes, which doesn't divide a buffer size such as 65536
  // (remainder 25), so a lost or swapped block shifts the bytes and shows in the comparison.
  for (int i = 0; i < 300000; ++i) job += static_cast<char>(i % 251);
  {
    Listener listener;
    // Read on another thread, because a job this long may not fit the socket buffers and the
    // sender would then wait for a reader.
    auto received = std::async(std::launch::async, [&] {
      const SOCKET accepted = accept(listener.socket, nullptr, nullptr);
      std::string bytes = receiveAll(accepted);
      closesocket(accepted);
      return bytes;
    });
    const bool sent =
        orvanta::server::printers::sendRawToNetworkPrinter("127.0.0.1", listener.port, job, 5s);
    expect(sent, "network print sends on loopback");
    expect(received.get() == job, "network print's bytes arrive whole");
  }
  {
    int closedPort = 0;
    {
      // Takes a free port and gives it up at the end of the block, so nothing is listening there
      // when the print is tried.
      Listener gone;
      closedPort = gone.port;
    }
    expect(!orvanta::server::printers::sendRawToNetworkPrinter("127.0.0.1", closedPort, job, 3s),
           "network print to a closed port fails");
  }

  // The guard's close: the server side of a connection is found by its ports and finished; the
  // client reads the end of the answer, the server's next read fails.
  Listener listener;
  const SOCKET client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(listener.port));
  // The listener's backlog completes the connection before accept is called, so one thread can
  // play both sides.
  connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const SOCKET accepted = accept(listener.socket, nullptr, nullptr);
  // Seen from the server: its own port first, then the client's.
  const platform::NativeSocket found =
      platform::findConnection(portOf(accepted, false), portOf(accepted, true));
  expect(found == accepted, "a connection found by its ports");
  send(accepted, "answer", 6, 0);
  // Left unread on purpose. Closing a TCP socket with unread input can reset the connection and
  // lose the answer on its way, which finishConnection has to avoid.
  send(client, "rest of a body", 14, 0);
  platform::finishConnection(accepted);
  expectEqual(receiveAll(client), "answer", "client reads the answer to its end");
  char byte = 0;
  expect(recv(accepted, &byte, 1, 0) <= 0, "a finished connection reads no more");
  closesocket(accepted);
  closesocket(client);
}

void wakeEndsAWait() {
  platform::StopRequests requests;
  auto woken = std::async(std::launch::async, [&] { requests.wait(); });
  // May run before the other thread has reached wait(), so a wake that comes early has to count
  // too.
  requests.wake();
  expect(woken.wait_for(10s) == std::future_status::ready, "wake ends a wait");
}

// Waits for a stop request, which the driver sends as Ctrl+C (SIGINT to Wine's process, which
// Wine hands to the console control handlers); gives up after a minute.
int waitForStop() {
  // Made before the line below is printed and flushed, so a driver that waits for that line finds
  // the object in place.
  platform::StopRequests requests;
  std::atomic<bool> gaveUp{false};
  std::promise<void> stopped;
  // Ends quietly once `stopped` is set. After 60 seconds it wakes the wait itself, and gaveUp is
  // what tells that from a real stop request.
  std::thread watchdog([&, done = stopped.get_future()] {
    if (done.wait_for(60s) == std::future_status::timeout) {
      gaveUp = true;
      requests.wake();
    }
  });
  std::cout << "waiting for a stop request" << std::endl;
  requests.wait();
  stopped.set_value();
  watchdog.join();
  std::cout << (gaveUp ? "no stop request came" : "stop requested") << std::endl;
  return gaveUp ? 1 : 0;
}

}  // namespace

// The wide arguments keep a folder name outside the system's code page intact; it is turned into
// UTF-8, the form the checks pass on.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::cerr << "usage: platform_probe <scratch folder> | --wait-for-stop\n";
    return 2;
  }
  if (std::wstring(argv[1]) == L"--wait-for-stop") return waitForStop();
  const std::u8string folder = std::filesystem::path(argv[1]).u8string();
  const std::string scratch(folder.begin(), folder.end());
  timeTexts();
  files(scratch);
  sockets();
  wakeEndsAWait();
  // Gives no result to check; the probe just has to get past the call.
  platform::releaseFreedMemory();
  std::cout << (failures == 0 ? "all checks held" : "some checks failed") << std::endl;
  return failures == 0 ? 0 : 1;
}
