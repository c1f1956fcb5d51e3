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
  int target = 0;  // which field has the focus
};

Press ch(qint64 gap, char c) {
  return {gap, c, QString(QChar(c))};
}
Press enter(qint64 gap, int key = Qt::Key_Return) {
  return {gap, key, QStringLiteral("\r")};
}
Press shift(qint64 gap) {
  return {gap, Qt::Key_Shift, QString()};
}
// The characters of `text` as a person types them, `gap` apart: a capital comes a moment after
// its Shift.
std::vector<Press> personTyping(const char* text, qint64 gap, int target = 0) {
  std::vector<Press> presses;
  for (const char* c = text; *c != '\0'; ++c) {
    const bool capital = *c >= 'A' && *c <= 'Z';
    if (capital) presses.push_back({gap, Qt::Key_Shift, QString(), target});
    presses.push_back({capital ? 2'000 : gap, *c, QString(QChar(*c)), target});
  }
  return presses;
}
// The same presses going to another field.
std::vector<Press> into(int target, std::vector<Press> presses) {
  for (Press& press : presses) press.target = target;
  return presses;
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
  const int fields[3] = {};
  Outcome outcome;
  for (int i = 0; i < static_cast<int>(presses.size()); ++i) {
    now += presses[i].gapMicros;
    // Field 0 is "no focused field".
    const int target = presses[i].target;
    const auto verdict = detector.keyPressed(presses[i].key, presses[i].text,
                                             target == 0 ? nullptr : &fields[target]);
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
      // "2000", Tab, then "FUEL" and Enter in the next field, at a person's pace.
      {"a Shift just before a capital does not join it to the key before",
       personTyping("2000", slow) + std::vector<Press>{{slow, Qt::Key_Tab, QStringLiteral("\t")}} +
           personTyping("FUEL", slow) + std::vector{enter(slow)},
       {0, 1, 2, 3, 6, 8, 10, 12},
       {}},
      {"a hold note in capitals is typing too",
       personTyping("MAMA TOBI", slow) + std::vector{enter(slow)},
       {1, 3, 5, 7, 8, 10, 12, 14, 16},
       {}},
      {"a scanner's Shift for a capital stays within its burst",
       personTyping("AB12", fast) + std::vector{enter(fast)},
       {1},
       {"AB12"}},
      {"a modifier held between two typed keys does not bring them together",
       typed("1", slow) + std::vector{shift(30'000)} + typed("2", 40'000) + typed("3", slow) +
           typed("4", slow) + std::vector{enter(fast)},
       {0, 2, 3, 4},
       {}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = feed(c.presses);
    EXPECT_EQ(outcome.burstBegins, c.burstBegins) << c.name;
    EXPECT_EQ(outcome.scans, c.scans) << c.name;
  }
}

// A burst is what went into one field: fast keys that went somewhere else start it over, and
// Enter typed into another field ends no scan, so a scan never gives back a field it did not
// type into.
TEST(ScanBurstDetector, ABurstStaysInTheFieldItWasTypedInto) {
  const qint64 fast = 8'000;
  const std::vector<Case> cases = {
      {"keys that move to another field begin a new burst there",
       into(1, typed("12", fast)) + into(2, typed("345678", fast)) +
           into(2, std::vector{enter(fast)}),
       {0, 2},
       {"345678"}},
      {"what went into the first field is not part of the scan",
       into(1, typed("1234", fast)) + into(2, typed("56", fast)) +
           into(2, std::vector{enter(fast)}),
       {0, 4},
       {}},
      {"Enter in another field ends no scan",
       into(1, typed("12345678", fast)) + into(2, std::vector{enter(fast)}),
       {0},
       {}},
      {"a burst with no focused field is a scan too",
       typed("12345678", fast) + std::vector{enter(fast)},
       {0},
       {"12345678"}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = feed(c.presses);
    EXPECT_EQ(outcome.burstBegins, c.burstBegins) << c.name;
    EXPECT_EQ(outcome.scans, c.scans) << c.name;
  }
}

}  // namespace
