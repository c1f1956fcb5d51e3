#include "widgets/time_text.h"

#include <QDateTime>

QString localTimeText(const QString& isoTime) {
  QDateTime time = QDateTime::fromString(isoTime.trimmed(), Qt::ISODateWithMs);
  if (!time.isValid()) time = QDateTime::fromString(isoTime.trimmed(), Qt::ISODate);
  if (!time.isValid()) return isoTime;
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
