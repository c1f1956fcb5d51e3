#include "widgets/time_text.h"

#include <QDateTime>

namespace {

QDateTime readTime(const QString& isoTime) {
  QDateTime time = QDateTime::fromString(isoTime.trimmed(), Qt::ISODateWithMs);
  if (!time.isValid()) time = QDateTime::fromString(isoTime.trimmed(), Qt::ISODate);
  return time.isValid() ? time.toLocalTime() : time;
}

}  // namespace

QString localTimeText(const QString& isoTime) {
  const QDateTime time = readTime(isoTime);
  if (!time.isValid()) return isoTime;
  return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString sinceEarlierDay(const QString& startIso, const QString& nowIso) {
  const QDateTime start = readTime(startIso);
  const QDateTime now = readTime(nowIso);
  if (!start.isValid() || !now.isValid() || start.date() >= now.date()) return {};
  const QString clock = start.toString(QStringLiteral("HH:mm"));
  if (start.date().addDays(1) == now.date()) return QStringLiteral("since yesterday ") + clock;
  return QStringLiteral("since ") + start.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
