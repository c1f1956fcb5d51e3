#pragma once

// The cart side of the sell screen: the lines with their quantities, the sums, the discount and
// charge fields, the payment method with what it asks for (tendered amount, bank, split parts,
// prescription reference), the error line, and Hold and Charge. The screen owns the cart; the
// panel reports every edit and press and redraws from what it is given.
//
// objectNames: "cartPanel", "cartTitle", "heldSalesButton", "cartEmpty", "cartLines",
// "cartLinesScroll", "cartLine" (one per line; children "lineName", "lineEach", "quantityField",
// "lineAmount", "removeLineButton"), "subtotalValue", "discountField", "discountRuleRow",
// "discountRuleLabel", "discountRuleValue", "discountNote", "vatLabel", "vatValue", "chargeField",
// "totalValue", "paymentMethod", "tenderedField", "changeDue", "bankChoice", "otherBankField",
// "prescriptionField", "holdButton", "chargeButton".

#include <QList>
#include <QString>
#include <QStringList>

#include "screens/selling/cart.h"
#include "widgets/section_card.h"

class CartLinesScroll;
class ErrorBanner;
class OverlayPin;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SplitPaymentPanel;

class CartPanel : public SectionCard {
  Q_OBJECT
 public:
  explicit CartPanel(QWidget* parent = nullptr);

  // What the panel shows besides the cart itself.
  struct View {
    QString symbol;
    int heldCount = 0;
    QString errorText;
    bool busy = false;
    // The line a scan or tap just grew: its quantity field shows the new count even while the
    // cursor is in it, and it is brought into view.
    QString grownLineId;
    // The line whose typed quantity was just taken or refused: its field shows the quantity in
    // force, the cursor still in it.
    QString settledLineId;
  };
  void redraw(const Cart& cart, const View& view);

  // Stacked on a page that scrolls as a whole the lines all show; beside the grid they scroll on
  // their own.
  void setKeepAllLines(bool keepAll);

 signals:
  void heldSalesRequested();
  void holdRequested();
  // Charge pressed, or Enter in the tendered field while Charge is enabled.
  void chargeRequested();
  // The cashier finished typing a line's quantity: Enter, or the cursor left the field. The
  // text is taken as a whole, never while it is being typed: "2.5" is not 2 on its way.
  void quantityCommitted(QString productId, QString text);
  void lineRemoved(QString productId);
  void discountEdited(QString text);
  void consumptionChargeEdited(QString text);
  void paymentMethodChosen(QString method);
  void tenderedEdited(QString text);
  void splitPartsEdited(QList<PaymentPart> parts);
  void bankChosen(QString bank);
  void otherBankEdited(QString text);
  void prescriptionEdited(QString text);

 private:
  void _redrawLines(const Cart& cart, const View& view);
  QWidget* _lineRow(const CartLine& line, const QString& symbol);

  QLabel* cartTitle_ = nullptr;
  QPushButton* heldButton_ = nullptr;
  QLabel* cartEmpty_ = nullptr;
  CartLinesScroll* linesScroll_ = nullptr;
  QVBoxLayout* linesLayout_ = nullptr;
  QList<Product> shownLineProducts_;  // what the rows were made for, one for each of lineRows_
  QList<QWidget*> lineRows_;
  bool drawingLines_ = false;
  QLabel* subtotalValue_ = nullptr;
  QLineEdit* discountField_ = nullptr;
  QWidget* ruleRow_ = nullptr;  // the spend-threshold rule the sale will get, when one applies
  QLabel* ruleLabel_ = nullptr;
  QLabel* ruleValue_ = nullptr;
  QLabel* discountNote_ = nullptr;  // the typed discount lost to the rule's
  QLabel* vatLabel_ = nullptr;
  QLabel* vatValue_ = nullptr;
  QLineEdit* chargeField_ = nullptr;
  QLabel* totalValue_ = nullptr;
  QComboBox* paymentCombo_ = nullptr;
  QWidget* tenderedBox_ = nullptr;
  QLineEdit* tenderedField_ = nullptr;
  QLabel* changeLabel_ = nullptr;
  QWidget* bankBox_ = nullptr;
  QComboBox* bankCombo_ = nullptr;
  QWidget* otherBankBox_ = nullptr;
  QLineEdit* otherBankField_ = nullptr;
  SplitPaymentPanel* splitPanel_ = nullptr;
  QWidget* prescriptionBox_ = nullptr;
  QLineEdit* prescriptionField_ = nullptr;
  ErrorBanner* errorBanner_ = nullptr;
  OverlayPin* errorPin_ = nullptr;
  QPushButton* holdButton_ = nullptr;
  QPushButton* chargeButton_ = nullptr;
};
