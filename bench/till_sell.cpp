// Speed of the sell screen with a large catalogue: the real SellScreen, offscreen, against the
// real orvanta-server.
//
//   till_sell [products]        default: 100000
//
// Figures:
//   - the till's reader alone on the answer's bytes, against a plain parse of them;
//   - load, three rounds from memory handed back: from opening the screen until the whole list
//     is read and the grid is drawn, against a plain parse of the same bytes just before (in
//     the same state, and warm); the interface thread's stalls (gaps between the ticks of a
//     1 ms timer) while opening the screen and during the rest of the load; the peak memory;
//   - reload: the delta reload after a sale and with nothing changed;
//   - search: per keystroke in the search field, until the grid is redrawn and painted;
//   - scan: a scanner burst and Enter, until the product's line is in the cart and painted.
// Keystrokes and scans should stay under 16 ms (one frame at 60 Hz); the load must not freeze
// the window.

#include <malloc.h>
#include <stdlib.h>
#include <time.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "catalogue_seed.h"
#include "models/product_list.h"
#include "models/product_search_index.h"
#include "screens/selling/sell_screen.h"
#include "support/run_task.h"
#include "support/till_fixture.h"

namespace {

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

double msSince(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// A line of /proc/self/status in MiB, e.g. "VmRSS".
double statusMiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(prefix)) {
      return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
  }
  return 0;
}

// Starts VmHWM afresh from the current resident size (Linux).
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Everything the last input set off: posted events, layout, painting and deferred deletes.
void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Runs the event loop until done() holds or timeoutMs pass. The loop sleeps in the system's
// wait between events; a 1 ms timer looks at the condition, so the thread is not kept busy
// polling while the screen's workers run.
template <typename Done>
bool waitUntil(Done done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start(1);
  loop.exec();
  return done();
}

// The interface thread's own processor time, in ms: a gap in which it barely ran was the
// machine's doing (other processes on a shared box), not work the screen did.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Watches the interface thread through a 1 ms timer: a long gap between ticks is a stall the
// cashier would see as a frozen window. Each gap also records how much of it the thread spent
// working, which separates the screen's own stalls from the scheduler's.
class StallProbe {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    longestMs_ = 0;
    longestBusyMs_ = 0;
    over16_ = 0;
    clock_.start();
    lastMs_ = 0;
    lastCpuMs_ = threadCpuMs();
    timer_.start();
  }
  void stop() {
    tick();
    timer_.stop();
  }
  void print(const char* what, double elapsedMs) const {
    std::printf(
        "  %s: %.0f ms; longest UI stall %.0f ms (of it %.0f ms working), %d stalls "
        "over 16 ms\n",
        what, elapsedMs, longestMs_, longestBusyMs_, over16_);
  }

 private:
  void tick() {
    const double now = msSince(clock_);
    const double cpu = threadCpuMs();
    const double gap = now - lastMs_;
    longestBusyMs_ = std::max(longestBusyMs_, cpu - lastCpuMs_);
    lastMs_ = now;
    lastCpuMs_ = cpu;
    longestMs_ = std::max(longestMs_, gap);
    if (gap > 16) ++over16_;
  }

  QTimer timer_;
  QElapsedTimer clock_;
  double lastMs_ = 0;
  double lastCpuMs_ = 0;
  double longestMs_ = 0;
  double longestBusyMs_ = 0;
  int over16_ = 0;
};

void keyToWindow(QWindow* window, Qt::Key code, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  QCoreApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
  QCoreApplication::sendEvent(window, &release);
}

int cartUnits(const SellScreen& screen) {
  int units = 0;
  for (const CartLine& line : screen.cart().lines) units += line.quantity;
  return units;
}

void run(int productCount) {
  test_support::TillFixture till;
  AppState& state = till.signIn(QStringLiteral("SUPER_ADMIN"));
  QElapsedTimer seeding;
  seeding.start();
  bench::seedProducts(till.server().dbPath(), productCount);
  std::printf("%d products (seeded in %.0f ms)\n", productCount, msSince(seeding));

  // The answer itself, for scale, and the floor of reading it: a plain parse of the same bytes.
  std::string answer;
  {
    auto client = till.server().client();
    client->set_read_timeout(300);
    QElapsedTimer request;
    request.start();
    const auto reply =
        client->Get("/api/products", {{"Authorization", "Bearer " + till.ownerToken()}});
    if (!reply || reply->status != 200) throw std::runtime_error("product list failed");
    answer = reply->body;
    std::printf("  GET /api/products straight from the server: %.0f ms, %.1f MiB\n",
                msSince(request), static_cast<double>(answer.size()) / (1024.0 * 1024.0));
  }
  const double answerMiB = static_cast<double>(answer.size()) / (1024.0 * 1024.0);
  // A plain parse, its tree freed before it returns. The tree goes as millions of small blocks
  // that the allocator merges on its next large request, holding the interface thread's arena
  // meanwhile; a large request right here makes it merge them before anything is timed (the
  // till itself never frees such a tree on the interface thread).
  const auto plainParse = [&answer] {
    QElapsedTimer parse;
    parse.start();
    { const nlohmann::json tree = nlohmann::json::parse(answer); }
    const double ms = msSince(parse);
    free(malloc(64 * 1024));
    return ms;
  };
  // Hands freed memory back to the system: afterwards a parse or a load pays again for every
  // page it takes ("cold").
  const auto handBack = [] { malloc_trim(0); };
  {
    // The till's own reading of the same bytes, without the network: records and index.
    const QByteArray body = QByteArray::fromStdString(answer);
    std::vector<double> reads;
    std::vector<double> parses;
    for (int i = 0; i < 3; ++i) {
      parses.push_back(plainParse());
      QElapsedTimer read;
      read.start();
      {
        orvanta::ProductSearchIndex index;
        orvanta::WholeAnswer whole(body);
        orvanta::readProductList(whole,
                                 [&index](Product&& product) { index.append(std::move(product)); });
        index.finishAppending();
      }
      reads.push_back(msSince(read));
    }
    handBack();
    std::printf(
        "  the till's reader alone on the same bytes (records + index), warm: median %.0f ms = "
        "%.2fx a plain parse (%.0f ms)\n",
        percentile(reads, 0.5), percentile(reads, 0.5) / percentile(parses, 0.5),
        percentile(parses, 0.5));
  }

  // Load: open the screen and wait for the whole list and the first drawn grid, three rounds.
  // Each starts with the memory handed back, as the till starts (and as every load after a
  // replaced list does: the old one is freed on a worker, which hands the memory back too).
  // Floors from just before each: a plain parse in the same state ("cold"), and the second of
  // two back-to-back parses, whose pages are already the process's ("warm", the stricter one).
  // The first round also opens the process's first window.
  StallProbe probe;
  std::unique_ptr<SellScreen> screenHeld;
  std::vector<double> coldRatios;
  std::vector<double> warmRatios;
  double peakAboveIdle = 0;
  bool firstWindow = true;
  const auto openAndLoad = [&](const std::string& what, double floorMs) {
    const double rssBefore = statusMiB("VmRSS");
    resetPeak();  // the peak from here on is the screen's, not the floor's parse
    QElapsedTimer load;
    load.start();
    // Opening the screen (building it and its first paint) is watched apart from the load that
    // follows: it costs the same with ten products.
    probe.start();
    screenHeld = std::make_unique<SellScreen>(state);
    screenHeld->resize(1280, 800);
    screenHeld->show();
    settle();
    probe.stop();
    probe.print((what + ", opening the screen").c_str(), msSince(load));
    probe.start();
    waitUntil([&] { return screenHeld->products().size() >= productCount; }, 600000);
    settle();
    const double loadMs = msSince(load);
    probe.stop();
    if (screenHeld->products().size() != productCount) {
      throw std::runtime_error("the list did not load");
    }
    // The first window's own memory (fonts, style: 18 MiB with ten products) is not the load's.
    if (!firstWindow) peakAboveIdle = std::max(peakAboveIdle, statusMiB("VmHWM") - rssBefore);
    firstWindow = false;
    std::printf("    memory: +%.0f MiB held after the load, +%.0f MiB at the peak\n",
                statusMiB("VmRSS") - rssBefore, statusMiB("VmHWM") - rssBefore);
    probe.print((what + ", whole load; stalls after the opening").c_str(), loadMs);
    std::printf("    against a cold parse just before (%.0f ms): %.2fx\n", floorMs,
                loadMs / floorMs);
    return loadMs / floorMs;
  };
  const auto closeScreen = [&] {
    screenHeld.reset();
    settle();
    QTest::qWait(1000);  // the screen's list is freed on a worker; let it finish first
  };
  for (int round = 1; round <= 3; ++round) {
    closeScreen();
    plainParse();
    const double warmFloor = plainParse();
    handBack();
    const double coldFloor = plainParse();
    handBack();
    const double ratio = openAndLoad(
        "load, round " + std::to_string(round) + (round == 1 ? " (first window)" : ""), coldFloor);
    std::printf("    against a warm parse (%.0f ms): %.2fx\n", warmFloor,
                ratio * coldFloor / warmFloor);
    coldRatios.push_back(ratio);
    warmRatios.push_back(ratio * coldFloor / warmFloor);
  }
  std::printf(
      "  till load / plain parse of the same bytes, medians of 3 rounds: %.2fx a cold parse, "
      "%.2fx a warm one\n",
      percentile(coldRatios, 0.5), percentile(warmRatios, 0.5));
  std::printf(
      "  memory: peak VmHWM while loading, rounds 2 and 3: +%.0f MiB above idle = %.1fx the %.0f "
      "MiB answer\n",
      peakAboveIdle, peakAboveIdle / answerMiB, answerMiB);
  SellScreen& screen = *screenHeld;

  // Let the rest of the load (printers, held sales) finish before measuring input.
  QTest::qWait(500);
  settle();

  // Reload, as after every sale: the same list again while the screen is up.
  probe.start();
  QElapsedTimer reload;
  reload.start();
  test_support::runTask(screen._load());
  settle();
  const double reloadMs = msSince(reload);
  probe.stop();
  probe.print("reload with nothing changed (delta)", reloadMs);

  // Reload after a sale elsewhere: one product's stock moved, only it comes back.
  {
    const std::string id = screen.products().first().id.toStdString();
    const auto sale = till.server().post(
        "/api/sales",
        {{"items", {{{"productId", id}, {"quantity", 1}}}}, {"paymentMethod", "CARD"}},
        till.ownerToken());
    if (sale.status != 201) throw std::runtime_error("sale failed: " + sale.body);
    const double stockBefore = screen.products().first().stockQty;
    probe.start();
    QElapsedTimer delta;
    delta.start();
    test_support::runTask(screen._load());
    settle();
    const double deltaMs = msSince(delta);
    probe.stop();
    if (screen.products().first().stockQty != stockBefore - 1) {
      throw std::runtime_error("the reload did not bring the sale's stock change");
    }
    probe.print("reload after a sale (delta)", deltaMs);
  }
  // Search: typed queries, one keystroke at a time.
  auto* search = screen.findChild<QLineEdit*>(QStringLiteral("sellSearch"));
  screen.activateWindow();
  search->setFocus();
  settle();
  const std::vector<QString> queries = {
      QStringLiteral("product 42"),  // a name prefix many products share, then narrowing
      QStringLiteral("zqx"),         // matches nothing: every keystroke reads the whole list
      QString::number(bench::kFirstBarcode + productCount - 1),  // the last barcode, by hand
      QStringLiteral("PRODUCT 999"),                             // capitals, few matches
  };
  std::vector<double> keyMs;
  std::vector<double> keyCpuMs;
  double worstKey = 0;
  QString worstQuery;
  for (const QString& query : queries) {
    search->clear();
    settle();
    for (QChar c : query) {
      QElapsedTimer key;
      key.start();
      const double cpuStart = threadCpuMs();
      QTest::keyClick(search, c.toLatin1());
      settle();
      const double ms = msSince(key);
      keyMs.push_back(ms);
      keyCpuMs.push_back(threadCpuMs() - cpuStart);
      if (qEnvironmentVariableIsSet("TILL_SELL_TRACE"))
        std::printf("    %-14s %7.2f ms  %s\n", qPrintable(search->text()), ms,
                    qPrintable(screen.findChild<QLabel*>(QStringLiteral("productCount"))->text()));
      if (ms > worstKey) {
        worstKey = ms;
        worstQuery = query;
      }
    }
  }
  std::printf(
      "  search keystroke: median %.2f ms  p99 %.2f ms  max %.2f ms (in \"%s\") over %zu "
      "keys\n",
      percentile(keyMs, 0.5), percentile(keyMs, 0.99), worstKey, qPrintable(worstQuery),
      keyMs.size());
  search->clear();
  settle();

  // Scan: a burst of 13 digits and Enter with no field focused, spread over the catalogue
  // (the last product included) and repeated so lines both appear and grow.
  screen.setFocus();
  settle();
  QWindow* window = screen.window()->windowHandle();
  std::vector<int> picks;
  for (int i = 0; i < 8; ++i) picks.push_back(productCount - 1 - i * (productCount / 8));
  std::vector<double> scanMs;
  std::vector<double> scanCpuMs;
  for (int round = 0; round < 5; ++round) {
    for (int pick : picks) {
      const QString code = QString::number(bench::kFirstBarcode + pick);
      const int before = cartUnits(screen);
      QElapsedTimer scan;
      scan.start();
      const double cpuStart = threadCpuMs();
      for (QChar c : code) keyToWindow(window, static_cast<Qt::Key>(c.unicode()), QString(c));
      keyToWindow(window, Qt::Key_Return, QStringLiteral("\r"));
      waitUntil([&] { return cartUnits(screen) != before; }, 10000);
      settle();
      scanMs.push_back(msSince(scan));
      scanCpuMs.push_back(threadCpuMs() - cpuStart);
      if (cartUnits(screen) == before) throw std::runtime_error("a scan did not reach the cart");
    }
  }
  std::printf(
      "  scan (burst + Enter -> cart line): median %.2f ms  p99 %.2f ms  max %.2f ms over "
      "%zu scans\n",
      percentile(scanMs, 0.5), percentile(scanMs, 0.99),
      *std::max_element(scanMs.begin(), scanMs.end()), scanMs.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::stoi(argv[1]) : 100000;
  try {
    run(count);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "till_sell: %s\n", error.what());
    return 1;
  }
  return 0;
}
