#pragma once

#include <QString>

// A time the backend sent (ISO 8601, usually in UTC) as people read it at this till: in local
// time, to the minute ("2026-12-15 14:05"). A text that does not read as a time is shown as sent.
QString localTimeText(const QString& isoTime);

// How far back a running figure goes when it began on an earlier local day than `nowIso`:
// "since yesterday 22:00" or "since 2027-01-02 22:00". Empty when it began the same day, or when
// either text does not read as a time.
QString sinceEarlierDay(const QString& startIso, const QString& nowIso);
