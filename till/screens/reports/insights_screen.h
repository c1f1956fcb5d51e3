#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>

#include "widgets/app_badge.h"

class AppState;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Today against yesterday, as the backend works it out.
struct InsightsOverview {
  struct Day {
    double netSales = 0;  // sales less the day's refunds
    double profit = 0;
    QString transactionCount;  // written as it came
    double roomTakings = 0;    // money taken for room stays that day
  };
  // A change in per cent, written as it came ("12.5"), with its sign; none when the backend
  // has nothing to compare with.
  struct Change {
    double value = 0;
    QString text;
  };

  Day today;
  Day yesterday;
  std::optional<Change> salesChange;
  std::optional<Change> profitChange;

  static InsightsOverview fromJson(const nlohmann::json& json);
};

// Best and least selling products over the last 30 days, and what is running out.
struct ProductInsights {
  struct Entry {
    QString name;
    QString qtySold;  // written as it came
    std::optional<QString> lastSoldAt;
  };
  struct Low {
    QString name;
    QString stockQty;  // written as it came
  };

  QList<Entry> topProducts;
  QList<Entry> lowDemand;
  QList<Low> lowStock;

  static ProductInsights fromJson(const nlohmann::json& json);
};

// How the business is doing today against yesterday, the best and slowest sellers, what is low
// on stock, and the same analysis saved as a PDF.
//
// objectNames: "exportButton", "exportMessage"; "overview" holding the cards "stat:Sales today",
// "stat:Profit today", "stat:Transactions" (children "statValue", "statBadge", "statBelow");
// "netOfReturns" (the line saying the figures are net of returns);
// "topProducts", "lowDemand", "lowStock" cards with rows "productRow" (children "productName",
// "productLastSold", "productQty") and "lowStockRow" (children "productName", "stockBadge");
// the empty-list lines "emptyList".
class InsightsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit InsightsScreen(AppState& state, QWidget* parent = nullptr);

  const std::optional<InsightsOverview>& overview() const { return overview_; }
  const std::optional<ProductInsights>& products() const { return products_; }
  const std::optional<QString>& message() const { return message_; }
  bool exporting() const { return exporting_; }

  QCoro::Task<> _load();
  QCoro::Task<> _exportPdf();

  // "never sold", or "last sold " and the local "yyyy-MM-dd HH:mm" of an ISO-8601 time.
  static QString lastSoldText(const std::optional<QString>& lastSoldAt);
  // The badge text of a change: "+12.5%", "+0%", "-4%".
  static QString changeText(const InsightsOverview::Change& change);
  static BadgeTone changeTone(const InsightsOverview::Change& change);

 private:
  void _redraw();
  QWidget* _buildOverview();
  QWidget* _statCard(const QString& label, const QString& value, const QString& below,
                     const std::optional<InsightsOverview::Change>& change);
  QWidget* _buildProductList(const QString& title, const QList<ProductInsights::Entry>& entries,
                             bool topSelling);
  QWidget* _buildLowStock();
  QString currency() const;

  AppState& state_;
  std::optional<InsightsOverview> overview_;
  std::optional<ProductInsights> products_;
  std::optional<QString> message_;
  bool exporting_ = false;

  QPushButton* exportButton_;
  QLabel* messageLabel_;
  QVBoxLayout* body_;
};
