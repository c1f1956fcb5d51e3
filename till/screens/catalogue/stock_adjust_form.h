#pragma once

// A quick stock adjustment of one product: the quantity that went in (+) or out (−) and why.
// The form stays open with what was typed until the backend takes it; its refusal ("a note is
// required for Other") shows in the form.
//
// objectNames: the dialog "stockAdjustDialog" with "adjustTitle", "adjustQuantityField",
// "adjustReasonCombo", "adjustNoteField", "adjustError", "adjustCancelButton" and
// "adjustSaveButton".

#include <QCoro/QCoroTask>
#include <QStringList>

class AppState;
class QWidget;
struct Product;

namespace stock_adjust {

// The reasons offered, in order; the backend knows the same list.
inline const QStringList kReasons = {QStringLiteral("Damaged"),       QStringLiteral("Expired"),
                                     QStringLiteral("Theft or loss"), QStringLiteral("Own use"),
                                     QStringLiteral("Found"),         QStringLiteral("Other")};

// Asks for the adjustment of `product` in a dialog over `owner` and records it. True once the
// backend took it; false when the user cancelled or `owner` went away.
QCoro::Task<bool> adjust(QWidget* owner, AppState& state, Product product);

}  // namespace stock_adjust
