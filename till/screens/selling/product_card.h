#pragma once

// One product tile of the sell screen's grid: picture (or a category icon), name, price and a
// stock badge. Hovering lifts it with an accent outline; tapping offers the product to the cart.
// An out-of-stock card is dimmed; a tap on it is offered all the same, and the sell screen asks
// about the stock as it does for a scan.

#include <QFrame>
#include <QString>

#include "models/models.h"

class AppBadge;
class QBoxLayout;
class QLabel;
class QVariantAnimation;

class ProductCard : public QFrame {
  Q_OBJECT
 public:
  ProductCard(const Product& product, const QString& currencySymbol, QWidget* parent = nullptr);

  const Product& product() const { return product_; }
  bool isOutOfStock() const;
  bool isLowStock() const;
  bool hovered() const { return hovered_; }

  // The icon shown in place of a picture, by category name.
  static QString categoryGlyph(const std::optional<QString>& categoryName);

 signals:
  void tapped(const Product& product);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setHovered(bool hovered);

  Product product_;
  QLabel* name_ = nullptr;
  QLabel* price_ = nullptr;
  AppBadge* badge_ = nullptr;  // none for unlimited stock
  QBoxLayout* priceRow_ = nullptr;
  QWidget* focusRing_ = nullptr;
  bool hovered_ = false;
  bool pressed_ = false;
  double lift_ = 0;  // 0 resting, 1 hovered; animated between
  QVariantAnimation* liftAnimation_;
};
