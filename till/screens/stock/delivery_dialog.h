#pragma once

#include <QDialog>

#include "models/stock_records.h"

// One received delivery as it was stored: vendor, invoice, note, who and when, and its lines
// with quantities, unit costs and totals. "Save PDF" asks the screen for the A4 note.
//
// objectNames: "deliveryDialog" with "deliveryTitle", "deliveryFacts", "deliveryNote",
// one "deliveryLine" per line with "lineName", "lineQuantity", "lineCost" and "lineTotal";
// "deliveryDialogTotal", "deliveryDialogPdfButton", "deliveryDialogCloseButton".
class DeliveryDialog : public QDialog {
  Q_OBJECT
 public:
  DeliveryDialog(const Delivery& delivery, const QString& currencySymbol,
                 QWidget* parent = nullptr);

 signals:
  void pdfWanted();
};
