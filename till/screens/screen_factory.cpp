#include "screens/screen_factory.h"

#include "screens/admin/activity_log_screen.h"
#include "screens/admin/attendance_screen.h"
#include "screens/admin/branding_screen.h"
#include "screens/admin/discounts_screen.h"
#include "screens/admin/low_stock_screen.h"
#include "screens/admin/printers_screen.h"
#include "screens/admin/rooms_screen.h"
#include "screens/admin/staff_screen.h"
#include "screens/admin/vendors_screen.h"
#include "screens/insights_screen.h"
#include "screens/products_screen.h"
#include "screens/reports_screen.h"
#include "screens/sell_screen.h"
#include "state/app_state.h"

namespace screens {

QWidget* sell(AppState& state) {
  return new SellScreen(state);
}
QWidget* products(AppState& state) {
  return new ProductsScreen(state);
}
QWidget* reports(AppState& state) {
  return new ReportsScreen(state);
}
QWidget* insights(AppState& state) {
  return new InsightsScreen(state);
}
QWidget* lowStock(AppState& state) {
  return new LowStockScreen(state);
}
QWidget* vendors(AppState& state) {
  return new VendorsScreen(state);
}
QWidget* discounts(AppState& state) {
  return new DiscountsScreen(state);
}
QWidget* attendance(AppState& state) {
  return new AttendanceScreen(state);
}
QWidget* rooms(AppState& state) {
  return new RoomsScreen(state);
}
QWidget* activityLog(AppState& state) {
  return new ActivityLogScreen(state);
}
QWidget* staff(AppState& state) {
  return new StaffScreen(state);
}
QWidget* printers(AppState& state) {
  return new PrintersScreen(state);
}
QWidget* branding(AppState& state) {
  return new BrandingScreen(state);
}

}  // namespace screens
