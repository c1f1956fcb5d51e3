#pragma once

// The list of held sales, one card each: tapping a card picks it to resume, its delete button
// picks it to discard. Either closes the dialog; the caller acts on choice().

#include <QDialog>
#include <nlohmann/json.hpp>
#include <optional>

class HeldSalesDialog : public QDialog {
 public:
  struct Choice {
    enum Kind { resume, discard } kind;
    int index;  // into the list given
  };

  // `heldSales`: the backend's held sale objects, shown in that order.
  HeldSalesDialog(const nlohmann::json& heldSales, const QString& currencySymbol,
                  QWidget* parent = nullptr);

  const std::optional<Choice>& choice() const { return choice_; }

 private:
  void choose(Choice choice);

  std::optional<Choice> choice_;
};
