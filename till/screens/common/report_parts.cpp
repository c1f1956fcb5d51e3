#include "screens/common/report_parts.h"

#include <orvanta/numbers.h>

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "theme/app_theme.h"

namespace report_parts {

QLabel* textLabel(const QString& text, int pixelSize, int weight, const QString& tone) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  if (!tone.isEmpty()) setStyleProperty(label, "tone", tone);
  return label;
}

QString numberAsIs(const nlohmann::json& value) {
  if (value.is_number_integer() || value.is_number_unsigned())
    return QString::fromStdString(value.dump());
  if (value.is_number_float()) {
    // The backend writes every stored quantity as a fraction (3.0); a whole value reads as the
    // whole number the user counted.
    const double number = value.get<double>();
    if (number == 0) return QStringLiteral("0");  // -0.0 too
    QString text = QString::fromStdString(orvanta::formatShortest(number));
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    return text;
  }
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  setStyleRole(line, QStringLiteral("divider"));
  return line;
}

}  // namespace report_parts

void ClickableRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    event->accept();
    return;
  }
  QFrame::mousePressEvent(event);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (event->button() == Qt::LeftButton && wasPressed &&
      rect().contains(event->position().toPoint())) {
    event->accept();
    emit clicked();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}
