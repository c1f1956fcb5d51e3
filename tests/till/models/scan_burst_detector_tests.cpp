#include <gtest/gtest.h>

#include "models/scan_burst_detector.h"

#include <QList>
#include <QString>
#include <Qt>

#include <vector>

using orvanta::ScanBurstDetector;

namespace {

// One key press: the time since the key before it, the key and its text.
struct Press {
  qint64 gapMicros;
  int key;
  QString text;
};

Press ch(qint64 gap, char c) {
  return {gap, c, QString(QChar(c))};
}
Press enter(qint64 gap, int key = Qt::Key_Return) {
  return {gap, key, QStringLiteral("\r")};
}
// The characters of `code`, `gap` apart.
std::vector<Press> typed(const char* code, qint64 gap) {
  std::vector<Press> presses;
  for (const char* c = code; *c != '\0'; ++c) presses.push_back(ch(gap, *c));
  return presses;
}
std::vector<Press> operator+(std::vector<Press> a, const std::vector<Press>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Outcome {
  QList<int> burstBegins;  // positions of the presses that began a burst
  QStringList scans;
};

Outcome feed(const std::vector<Press>& presses) {
  qint64 now = 1'000'000;
  ScanBurstDetector detector([&now] { return now; });
  Outcome outcome;
  for (int i = 0; i < static_cast<int>(presses.size()); ++i) {
    now += presses[i].gapMicros;
    const auto verdict = detector.keyPressed(presses[i].key, presses[i].text);
    if (verdict.burstBegins) outcome.burstBegins << i;
    if (verdict.scan) outcome.scans << *verdict.scan;
  }
  return outcome;
}

struct Case {
  const char* name;
  std::vector<Press> presses;
  QList<int> burstBegins;
  QStringList scans;
};

TEST(ScanBurstDetector, TellsScansFromTyping) {
  const qint64 fast = 8'000;
  const qint64 slow = ScanBurstDetector::kWindowMicros + 1'000;
  const std::vector<Case> cases = {
      {"a burst ended by Enter is a scan",
       typed("12345678", fast) + std::vector{enter(fast)},
       {0},
       {"12345678"}},
      {"keypad Enter ends a scan too",
       typed("4006", fast) + std::vector{enter(fast, Qt::Key_Enter)},
       {0},
       {"4006"}},
      {"keys exactly one window apart are still one burst",
       typed("4006", ScanBurstDetector::kWindowMicros) + std::vector{enter(fast)},
       {0},
       {"4006"}},
      {"a person typing: each key begins again, Enter finds one character",
       typed("12345678", slow) + std::vector{enter(slow)},
       {0, 1, 2, 3, 4, 5, 6, 7},
       {}},
      {"three characters are too short for a scan",
       typed("987", fast) + std::vector{enter(fast)},
       {0},
       {}},
      {"a pause inside a burst drops what came before it",
       typed("12", fast) + typed("3", slow) + typed("45678", fast) + std::vector{enter(fast)},
       {0, 2},
       {"345678"}},
      {"a pause before Enter still ends the burst as a scan",
       typed("12345678", fast) + std::vector{enter(slow)},
       {0},
       {"12345678"}},
      {"keys without printable text neither break nor join a burst",
       typed("1234", fast) +
           std::vector<Press>{{fast, Qt::Key_Tab, QStringLiteral("\t")},
                              {fast, Qt::Key_Shift, QString()}} +
           typed("56", fast) + std::vector{enter(fast)},
       {0},
       {"123456"}},
      {"Enter starts the next burst afresh, even straight after",
       typed("1111", fast) + std::vector{enter(fast)} + typed("22", fast) +
           std::vector{enter(fast)} + typed("3333", fast) + std::vector{enter(fast)},
       {0, 5, 8},
       {"1111", "3333"}},
      {"Enter on its own is no scan", std::vector{enter(fast), enter(fast)}, {}, {}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = feed(c.presses);
    EXPECT_EQ(outcome.burstBegins, c.burstBegins) << c.name;
    EXPECT_EQ(outcome.scans, c.scans) << c.name;
  }
}

}  // namespace
