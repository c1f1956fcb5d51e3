#pragma once

// One function per navigation item of the app shell, each creating that item's screen afresh.
// The shell owns the returned widget.

class AppState;
class QWidget;

namespace screens {

QWidget* sell(AppState& state);
QWidget* products(AppState& state);
QWidget* reports(AppState& state);
QWidget* insights(AppState& state);
QWidget* lowStock(AppState& state);
QWidget* vendors(AppState& state);
QWidget* receiveStock(AppState& state);
QWidget* stockCount(AppState& state);
QWidget* discounts(AppState& state);
QWidget* attendance(AppState& state);
QWidget* rooms(AppState& state);
QWidget* activityLog(AppState& state);
QWidget* staff(AppState& state);
QWidget* printers(AppState& state);
QWidget* branding(AppState& state);

}  // namespace screens
