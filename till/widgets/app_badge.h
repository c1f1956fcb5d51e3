#pragma once

#include <QLabel>

// The five tones of a status pill, in this order.
enum class BadgeTone { neutral, success, warning, danger, accent };

// "neutral", "success", "warning", "danger", "accent": the value of the `tone` style property.
QString badgeToneName(BadgeTone tone);

// A pill-shaped status label (a staff code, a stock count, a percentage change). Its fill and
// text colour come from the style sheet through the `tone` property; 12 px, medium weight.
class AppBadge : public QLabel {
  Q_OBJECT
 public:
  explicit AppBadge(const QString& label = {}, BadgeTone tone = BadgeTone::neutral,
                    QWidget* parent = nullptr);

  BadgeTone tone() const { return tone_; }
  void setTone(BadgeTone tone);

 private:
  BadgeTone tone_;
};
