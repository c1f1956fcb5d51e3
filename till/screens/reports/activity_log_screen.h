#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "models/models.h"

class AppState;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// An action code as the log shows it: words, not a code to decipher ("ATTENDANCE_CLOCK_IN" ->
// "Attendance clock in"). The words keep the code's order, so typing them into the action
// filter finds the code (the backend reads a blank there as the code's underscore).
QString activityActionText(const QString& code);

// The backend's append-only audit log, narrowed by staff name and action. The filter applies
// only when "Filter" is pressed.
//
// objectNames: "staffNameField", "actionField", "filterButton", "noActivity"; "logRow" per entry
// with children "logTime", "logActor", "logAction", "logDetail".
class ActivityLogScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ActivityLogScreen(AppState& state, QWidget* parent = nullptr);

  const QList<ActivityLogEntry>& entries() const { return entries_; }
  QList<QWidget*> logRows() const;

  QCoro::Task<> _load();

 private:
  void _redraw();
  QWidget* _row(const ActivityLogEntry& entry);

  AppState& state_;
  QList<ActivityLogEntry> entries_;
  int loadGeneration_ = 0;

  QLineEdit* actorName_;
  QLineEdit* action_;
  QPushButton* filterButton_;
  QLabel* empty_;
  QVBoxLayout* rows_;
};
