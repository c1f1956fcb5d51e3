#pragma once

// Driving real widgets from a screen test the way a user would: find them by objectName, type
// into fields, click what is drawn on screen.
//
//   typeInto(field(&screen, "vendorNameField"), "Acme");
//   click(&screen, "saveVendorButton");
//   QCOMPARE(text(&screen, "rowName"), "Acme");

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <optional>

namespace test_support {

// The child named `name`; a missing one ends the test run with its name.
template <typename T = QWidget>
T* child(QWidget* parent, const char* name) {
  T* found = parent->findChild<T*>(QString::fromLatin1(name));
  if (!found) qFatal("no widget named %s", name);
  return found;
}

bool has(QWidget* parent, const char* name);

inline QLineEdit* field(QWidget* screen, const char* name) {
  return child<QLineEdit>(screen, name);
}

// A label's whole text: a label that elides to its width keeps it in its "fullText" property.
inline QString wholeText(const QLabel* label) {
  const QVariant full = label->property("fullText");
  return full.isValid() ? full.toString() : label->text();
}

inline QString text(QWidget* parent, const char* name) {
  return wholeText(child<QLabel>(parent, name));
}

// The label's text, or "<none>" when there is no such label (for checking that one is absent).
inline QString textOrNone(QWidget* parent, const char* name) {
  auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? wholeText(label) : QStringLiteral("<none>");
}

// Replaces the field's text by typing: select all, then the keys (or a backspace for "").
void typeInto(QLineEdit* edit, const QString& text);

// Clicks a widget where a user would: scrolled into view first, since the click goes through the
// window to whatever is drawn at that spot. A check box is clicked on its box; `at` (in the
// target's coordinates) overrides the spot.
void press(QWidget* target, std::optional<QPoint> at = std::nullopt);

inline void click(QWidget* parent, const char* name) {
  press(child<QPushButton>(parent, name));
}

}  // namespace test_support
