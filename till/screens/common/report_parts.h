#pragma once

// Small pieces shared by the reporting screens (reports, insights, activity log).

#include <QFrame>
#include <QLabel>
#include <QString>
#include <nlohmann/json.hpp>

namespace report_parts {

// A label in a given pixel size and weight; `tone` ("faint", "accent", "neutral", ...) picks a
// token colour through the style sheet, empty keeps the main text colour.
QLabel* textLabel(const QString& text, int pixelSize, int weight = 400, const QString& tone = {});

// A number as the user reads it: its digits without a fraction when it is whole ("3" for 3 and
// for 3.0), otherwise the shortest form ("12.5"). Anything else is written as JSON.
QString numberAsIs(const nlohmann::json& value);

// A 1-px horizontal line in `border`.
QFrame* divider();

}  // namespace report_parts

// A frame that reports a click anywhere on it that no child took (a list row).
class ClickableRow : public QFrame {
  Q_OBJECT
 public:
  using QFrame::QFrame;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};
