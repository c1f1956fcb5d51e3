#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "models/models.h"

class AppState;
class QLabel;
class QVBoxLayout;

// The products at or below their reorder threshold, as the backend picks them. Read-only; loads
// once when opened.
//
// objectNames: "noLowStock"; one "lowStockRow" per product with "rowName", "rowMeta",
// "rowThreshold" and "rowBadge".
class LowStockScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LowStockScreen(AppState& state, QWidget* parent = nullptr);

  const QList<Product>& products() const { return products_; }
  QList<QWidget*> productRows() const;

  QCoro::Task<> _load();

 private:
  void _redraw();
  QWidget* _row(const Product& product);

  AppState& state_;
  QList<Product> products_;
  QLabel* empty_;
  QVBoxLayout* rows_;
};
