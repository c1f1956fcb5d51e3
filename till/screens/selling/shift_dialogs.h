#pragma once

// The forms of a cash shift (opening float, cash in or out, counted cash at the close) and the
// shift report shown after the close. Each form keeps what was typed when it is shown again
// with a refusal.
//
// objectNames: "shiftForm" (every form; title "shiftFormTitle", fields named as given, error
// "shiftFormError", buttons "shiftFormConfirm", "shiftFormCancel"); "shiftReportDialog" with
// one value label "shift:<label>" per row and "shiftReportClose".

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// One field of a shift form: a text field, or a drop-down when `choices` (label, value) is set.
struct ShiftField {
  QString label;
  QString objectName;
  QString value;  // the text typed, or the value of the choice
  QList<QPair<QString, QString>> choices;
};

// Accepted with the fields' values readable by shiftFormValue.
QDialog* makeShiftForm(QWidget* parent, const QString& title, const QString& text,
                       const QList<ShiftField>& fields, const QString& confirmLabel,
                       const QString& error = {});
QString shiftFormValue(const QDialog* form, const QString& objectName);

// The figures of a shift as the close answered them: float, cash sales and refunds, cash in and
// out, expected and counted cash, over/short, card and transfer.
QDialog* makeShiftReportDialog(QWidget* parent, const nlohmann::json& shift,
                               const QString& currencySymbol);
