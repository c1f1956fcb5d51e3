#pragma once

// Small pieces shared by the catalogue screens (products, vendors, discounts, low stock).

#include <QLineEdit>
#include <QString>
#include <exception>
#include <optional>

#include "api/failure_text.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;

namespace catalogue {

// A plain-text label in a pixel size and weight; `tone` ("faint", "accent", ...) picks a token
// colour through the style sheet, empty keeps the main text colour.
QLabel* label(const QString& text, int pixelSize = 13, int weight = 400, const QString& tone = {});
// The same on one line that gives way to the parts beside it, cut with an ellipsis (a row's name
// beside its prices, badges and buttons).
QLabel* elidedLabel(const QString& text, int pixelSize = 13, int weight = 400,
                    const QString& tone = {});

// A 1-px horizontal line in `border`.
QFrame* divider();

// A text field under its label, added to `into` with `stretch`. A number field asks the input
// method for a numeric keyboard. The label is the field's accessible name and placeholder.
QLineEdit* labelledField(QBoxLayout* into, const QString& label, const QString& objectName,
                         bool number = false, int stretch = 1);

// A button with a stable objectName and a style role ("primary", "danger", empty for outlined).
QPushButton* button(const QString& text, const QString& objectName, const QString& role = {});

// The row under a draft form: the primary save button and "Cancel", left-aligned, added to
// `into`.
struct FormActions {
  QPushButton* save;
  QPushButton* cancel;
};
FormActions addFormActions(QBoxLayout* into, const QString& saveText, const QString& saveName,
                           const QString& cancelName);

// Keeps `member` of the open draft equal to what `field` shows, from every edit on; nothing is
// written while no draft is open. `context` owns `draft` and ends the connection.
template <typename Form>
void bindText(QObject* context, QLineEdit* field, std::optional<Form>& draft,
              QString Form::*member) {
  QObject::connect(field, &QLineEdit::textChanged, context, [&draft, member](const QString& text) {
    if (draft) (*draft).*member = text;
  });
}

// The busy look of a save button: disabled and showing `busyText`; idle restores `idleText`.
void setBusyLabel(QPushButton* button, bool busy, const QString& idleText,
                  const QString& busyText = QStringLiteral("Saving…"));

using ::failureText;

}  // namespace catalogue
