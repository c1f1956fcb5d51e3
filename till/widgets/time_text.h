#pragma once

#include <QString>

// A time the backend sent (ISO 8601, usually in UTC) as people read it at this till: in local
// time, to the minute ("2026-12-15 14:05"). A text that does not read as a time is shown as sent.
QString localTimeText(const QString& isoTime);
