#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/models.h"

class AppState;
class ErrorBanner;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SectionCard;

// The business's spend-threshold discount rules: created, switched on and off, and removed.
// The backend applies them when it prices a sale.
//
// objectNames: "addRuleButton"; the draft panel "ruleForm" with "ruleNameField",
// "minSpendField" (label "minSpendFieldLabel"), "discountTypeCombo", "discountValueField"
// (label "discountValueFieldLabel"), "errorBanner", "saveRuleButton", "cancelButton";
// "noRules", and one "ruleRow" per rule with "rowName", "rowTerms", "rowBadge", "toggleButton"
// and "removeButton".
class DiscountsScreen : public QWidget {
  Q_OBJECT
 public:
  // The draft of a new rule; the texts as typed.
  struct RuleForm {
    QString name;
    QString minAmount;
    QString discountType = QStringLiteral("PERCENT");
    QString discountValue;
  };

  explicit DiscountsScreen(AppState& state, QWidget* parent = nullptr);

  const QList<DiscountRule>& rules() const { return rules_; }
  const std::optional<RuleForm>& draft() const { return draft_; }
  QList<QWidget*> ruleRows() const;

  QCoro::Task<> _refresh();
  QCoro::Task<> _save();
  QCoro::Task<> _toggleActive(DiscountRule rule);
  QCoro::Task<> _remove(DiscountRule rule);

 private:
  void _openDraft();
  void _redraw();
  QWidget* _row(const DiscountRule& rule);
  QString _currencySymbol() const;

  AppState& state_;
  QList<DiscountRule> rules_;
  std::optional<RuleForm> draft_;
  bool saving_ = false;
  QString error_;
  int draftGeneration_ = 0;

  SectionCard* formCard_;
  QLineEdit* name_;
  QLabel* minAmountLabel_;
  QLineEdit* minAmount_;
  QComboBox* type_;
  QLabel* valueLabel_;
  QLineEdit* value_;
  ErrorBanner* errorBanner_;
  QPushButton* saveButton_;
  QLabel* empty_;
  QVBoxLayout* rows_;
};
