#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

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

// Goods received from a vendor: choose the vendor, add the products that came (a scan adds one
// more of the scanned product), check each line's quantity and unit cost (filled in with the
// product's cost price), give the vendor's invoice number and a note, and receive them. Below,
// the deliveries received so far, each openable and printable as an A4 PDF.
//
// objectNames: "receiveVendorCombo", "invoiceField", "noteField", the ProductPicker's names,
// one "receiveLine" per line with "lineName", "lineQuantityField", "lineCostField",
// "lineTotal" and "lineRemoveButton"; "receiveEmpty", "receiveTotal", "errorBanner",
// "receiveButton"; "deliveryMessage" and one "deliveryRow" per delivery with "deliveryTime",
// "deliveryVendor", "deliveryLines", "deliveryTotal", "deliveryWho", "openDeliveryButton" and
// "deliveryPdfButton".
class ReceiveStockScreen : public QWidget {
  Q_OBJECT
 public:
  struct Line {
    Product product;
    QString quantity;  // as typed
    QString unitCost;  // as typed
  };

  explicit ReceiveStockScreen(AppState& state, QWidget* parent = nullptr);

  const QList<Line>& lines() const { return lines_; }
  const QList<Vendor>& vendors() const { return vendors_; }
  const QList<Delivery>& deliveries() const { return deliveries_; }
  ProductPicker* picker() const { return picker_; }
  bool isReceiving() const { return receiving_; }

  QCoro::Task<> _loadVendors();
  QCoro::Task<> _loadDeliveries();
  void _add(const Product& product);
  QCoro::Task<> _receive();
  QCoro::Task<> _openDelivery(QString id);
  // `over`: the open delivery the PDF was asked from, if any.
  QCoro::Task<> _savePdf(Delivery delivery, QPointer<QWidget> over = nullptr);

 private:
  void _redraw();
  void _redrawLines();
  void _redrawTotals();
  void _redrawDeliveries();
  QWidget* _lineRow(qsizetype index);
  QWidget* _deliveryRow(const Delivery& delivery);
  QString _currencySymbol() const;

  AppState& state_;
  QList<Vendor> vendors_;
  QList<Line> lines_;
  QList<Delivery> deliveries_;
  QString error_;
  QString deliveryMessage_;
  bool receiving_ = false;

  QComboBox* vendor_;
  QLineEdit* invoice_;
  QLineEdit* note_;
  ProductPicker* picker_;
  QLabel* empty_;
  QVBoxLayout* lineRows_;
  QList<QLineEdit*> quantityFields_;
  QList<QLabel*> lineTotals_;
  QLabel* total_;
  ErrorBanner* errorBanner_;
  QPushButton* receiveButton_;
  QLabel* deliveryMessageLabel_;
  QVBoxLayout* deliveryRows_;
};
