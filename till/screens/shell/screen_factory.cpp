#include "screens/shell/screen_factory.h"

#include "screens/catalogue/discounts_screen.h"
#include "screens/catalogue/low_stock_screen.h"
#include "screens/catalogue/products_screen.h"
#include "screens/catalogue/vendors_screen.h"
#include "screens/hotel/rooms_screen.h"
#include "screens/reports/activity_log_screen.h"
#include "screens/reports/insights_screen.h"
#include "screens/reports/reports_screen.h"
#include "screens/selling/sell_screen.h"
#include "screens/settings/branding_screen.h"
#include "screens/settings/printers_screen.h"
#include "screens/staff/attendance_screen.h"
#include "screens/staff/staff_screen.h"
#include "screens/stock/receive_stock_screen.h"
#include "screens/stock/stock_count_screen.h"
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
QWidget* receiveStock(AppState& state) {
  return new ReceiveStockScreen(state);
}
QWidget* stockCount(AppState& state) {
  return new StockCountScreen(state);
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
