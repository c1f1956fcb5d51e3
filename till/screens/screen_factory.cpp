#include "screens/screen_factory.h"

#include "screens/placeholder_screen.h"
#include "state/app_state.h"

// A screen that exists replaces its placeholder here, one line each.
namespace screens {

QWidget* sell(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Sell"));
}
QWidget* products(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Products"));
}
QWidget* reports(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Reports"));
}
QWidget* insights(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Insights"));
}
QWidget* lowStock(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Low stock"));
}
QWidget* vendors(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Vendors"));
}
QWidget* discounts(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Discounts"));
}
QWidget* attendance(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Attendance"));
}
QWidget* rooms(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Rooms"));
}
QWidget* activityLog(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Activity log"));
}
QWidget* staff(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Staff"));
}
QWidget* printers(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Printers & drawer"));
}
QWidget* branding(AppState&) {
  return new PlaceholderScreen(QStringLiteral("Branding & settings"));
}

}  // namespace screens
