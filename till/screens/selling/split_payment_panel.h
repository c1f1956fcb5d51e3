#pragma once

// The parts of a split payment on the sell screen: one row per part (method, amount, the bank
// of a transfer, remove) and "Add part", with what is still due, or the change, below them.
// The cart holds the parts; the panel reports every edit and redraws from what it is given.
//
// objectNames: "splitPanel", "splitPart" (one per part; children "partMethod", "partAmount",
// "partBank", "partOtherBank", "removePart"), "addPartButton", "splitStanding".

#include <QList>
#include <QWidget>

#include "screens/selling/cart.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

class SplitPaymentPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SplitPaymentPanel(QWidget* parent = nullptr);

  // Rows are rebuilt only when the number of parts changes, so typing keeps its cursor.
  void redraw(const QList<PaymentPart>& parts, const SplitStanding& standing,
              const QString& symbol);

 signals:
  void partsEdited(QList<PaymentPart> parts);

 private:
  void _rebuildRows();
  void _edited();

  QList<PaymentPart> parts_;
  QVBoxLayout* rows_ = nullptr;
  QList<QWidget*> rowWidgets_;
  QPushButton* addButton_ = nullptr;
  QLabel* standing_ = nullptr;
};
