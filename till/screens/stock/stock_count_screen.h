#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "models/models.h"
#include "models/stock_records.h"

class AppState;
class ErrorBanner;
class ProductPicker;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SectionCard;

// Shelf counts: start a count of every tracked product, one category or one vendor's products;
// scan (each scan adds one) or type what is on the shelf (a typed figure replaces the count);
// see expected, counted and the difference in quantity and at cost, and the total variance; then
// post it. Below, the counts so far; an open one can be resumed.
//
// Every entry is stored on the backend at once, which answers the line and the count's totals:
// the screen shows those. Each figure keeps the stock at the moment it was entered, so a sale made
// before posting stays sold.
//
// objectNames: "countScopeCombo", "startCountButton"; the open count "countPanel" with
// "countTitle", "countFacts", the ProductPicker's names, "countProgress", "countVariance",
// "countMore", one "countLine" per shown line with "countLineName", "countExpected",
// "countedField" (open counts) or "countedText" (posted), "countDifference" and
// "countDifferenceValue"; "errorBanner", "postCountButton", "closeCountButton"; one "countRow"
// per count with "countRowTime", "countRowScope", "countRowStatus", "countRowWho" and
// "openCountButton".
class StockCountScreen : public QWidget {
  Q_OBJECT
 public:
  // Lines shown at once; search or scan to reach the others.
  static constexpr int kMostLinesShown = 200;

  explicit StockCountScreen(AppState& state, QWidget* parent = nullptr);

  const std::optional<StockCount>& count() const { return count_; }
  const QList<StockCount>& counts() const { return counts_; }
  bool isBusy() const { return busy_ > 0; }

  QCoro::Task<> _loadCounts();
  QCoro::Task<> _loadScopes();
  QCoro::Task<> _start();
  QCoro::Task<> _open(QString id);
  QCoro::Task<> _enter(QString productId, nlohmann::json entry);
  QCoro::Task<> _post();

 private:
  struct LineWidgets {
    QWidget* row;
    QLabel* expected;
    QLineEdit* counted;
    QLabel* countedText;
    QLabel* difference;
    QLabel* value;
  };

  void _picked(const Product& product, bool byCode);
  void _typed(const QString& productId, QLineEdit* field);
  void _redraw();
  void _redrawCount();
  void _redrawLines();
  void _fillLine(const StockCountLine& line, LineWidgets& widgets);
  LineWidgets _lineRow(const StockCountLine& line);
  QStringList _shownIds() const;
  void _redrawCounts();
  QWidget* _countRow(const StockCount& count);
  QString _currencySymbol() const;

  AppState& state_;
  QList<StockCount> counts_;
  QList<Category> categories_;
  QList<Vendor> vendors_;
  std::optional<StockCount> count_;
  QString pickedId_;  // the product last found by search, shown first
  QString error_;
  int busy_ = 0;

  QComboBox* scope_;
  QPushButton* startButton_;
  SectionCard* countPanel_;
  QLabel* title_;
  QLabel* facts_;
  ProductPicker* picker_;
  QLabel* progress_;
  QLabel* variance_;
  QLabel* more_;
  QVBoxLayout* lineRows_;
  QStringList shownIds_;
  bool shownOpen_ = false;  // whether the shown lines have fields to type into
  QHash<QString, LineWidgets> lineWidgets_;
  ErrorBanner* errorBanner_;
  QPushButton* postButton_;
  QPushButton* closeButton_;
  QVBoxLayout* countRows_;
};
