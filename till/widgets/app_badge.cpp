/*
 * Keeps a label's tone in two places, the member and the `tone` style property, which have to
 * change together for the colours to follow.
 */
#include "widgets/app_badge.h"

#include "theme/app_theme.h"

namespace {
constexpr int kHeight = 20;  // the style sheet rounds the ends with half of this
}

QString badgeToneName(BadgeTone tone) {
  switch (tone) {
    case BadgeTone::neutral:
      return QStringLiteral("neutral");
    case BadgeTone::success:
      return QStringLiteral("success");
    case BadgeTone::warning:
      return QStringLiteral("warning");
    case BadgeTone::danger:
      return QStringLiteral("danger");
    case BadgeTone::accent:
      return QStringLiteral("accent");
  }
  // Reached only by a value outside the enum.
  return QStringLiteral("neutral");
}

AppBadge::AppBadge(const QString& label, BadgeTone tone, QWidget* parent)
    : QLabel(parent), tone_(tone) {
  setObjectName(QStringLiteral("appBadge"));
  setTextFormat(Qt::PlainText);
  setText(label);
  setAlignment(Qt::AlignCenter);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // A plain property is enough in the constructor; later changes go through setStyleProperty() in
  // setTone().
  setProperty("tone", badgeToneName(tone));
}

void AppBadge::setTone(BadgeTone tone) {
  // An unchanged tone skips the style work.
  if (tone == tone_) return;
  tone_ = tone;
  setStyleProperty(this, "tone", badgeToneName(tone));
}
