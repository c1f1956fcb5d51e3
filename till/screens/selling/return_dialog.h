#pragma once

// "Return items" for one sale: how many units of each line go back, the reason and the refund
// method, with the refund those choices come to (by the shared refund rule, so it is what the
// backend will refund) shown before anything is sent. "Refund" asks once more, then records the
// return; a refusal shows in the dialog and keeps the choices.
//
// objectNames: "returnDialog", "returnLine" (one per line that still has units to return;
// children "returnQuantity" (a spin box) and "returnLineRefund"), "returnReason",
// "refundMethod", "refundTotal", "returnError", "confirmReturnButton", "cancelReturnButton".

#include <orvanta/tender.h>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <nlohmann/json.hpp>

#include "screens/selling/sale_detail_dialog.h"

class ApiClient;
class ErrorBanner;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class ReturnDialog : public QDialog {
  Q_OBJECT
 public:
  // `refundedByLine`: what earlier returns refunded per sale line id.
  ReturnDialog(ReportSale sale, QHash<QString, double> refundedByLine, QString currencySymbol,
               ApiClient* api, QWidget* parent = nullptr);

  // The recorded return's answer ({"return", "receipt"}); null until the dialog accepts.
  const nlohmann::json& answer() const { return answer_; }
  // What the current choices refund, per sale line and in all.
  orvanta::Refund refund() const;

  // Checks the choices, asks, and records the return.
  QCoro::Task<> _submit();

 private:
  void _redraw();

  ReportSale sale_;
  QHash<QString, double> refundedByLine_;
  QString symbol_;
  ApiClient* api_ = nullptr;
  // One per dialog: a Confirm retried after a lost answer is the same return to the server.
  const QString returnKey_;
  nlohmann::json answer_;
  bool busy_ = false;

  QList<QSpinBox*> quantities_;  // one per sale line; none for a line with nothing left
  QList<QLabel*> lineRefunds_;
  QLineEdit* reason_ = nullptr;
  QComboBox* method_ = nullptr;
  QLabel* total_ = nullptr;
  ErrorBanner* error_ = nullptr;
  QPushButton* confirm_ = nullptr;
};
