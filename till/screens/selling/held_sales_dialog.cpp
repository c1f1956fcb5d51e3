#include "screens/selling/held_sales_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "widgets/money_text.h"
#include "widgets/themed_icon.h"

using Json = nlohmann::json;

namespace {

// A card that reports a left click anywhere on it that its buttons did not take.
class ClickableCard : public QFrame {
 public:
  explicit ClickableCard(std::function<void()> onClick) : onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      onClick_();
    }
  }

 private:
  std::function<void()> onClick_;
};

QString textOr(const Json& object, const char* key, const QString& fallback) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return fallback;
  const auto text = QString::fromStdString(it->get<std::string>());
  return text.isEmpty() ? fallback : text;
}

}  // namespace

HeldSalesDialog::HeldSalesDialog(const Json& heldSales, const QString& currencySymbol,
                                 QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("heldSalesDialog"));
  setWindowTitle(QStringLiteral("Held sales"));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 20, 24, 16);
  root->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("Held sales"));
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
  root->addWidget(title);

  auto* content = new QWidget;
  content->setFixedWidth(380);
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);

  if (!heldSales.is_array() || heldSales.empty()) {
    auto* empty = new QLabel(QStringLiteral("Nothing held right now."));
    empty->setObjectName(QStringLiteral("heldSalesEmpty"));
    empty->setProperty("role", QStringLiteral("muted"));
    list->addWidget(empty);
  } else {
    for (int i = 0; i < static_cast<int>(heldSales.size()); ++i) {
      const Json& sale = heldSales[static_cast<std::size_t>(i)];
      auto* card = new ClickableCard([this, i] { choose({Choice::resume, i}); });
      card->setObjectName(QStringLiteral("heldSaleCard"));
      card->setProperty("role", QStringLiteral("card"));
      auto* row = new QHBoxLayout(card);
      row->setContentsMargins(14, 10, 8, 10);

      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      auto* name = new QLabel(textOr(sale, "label", QStringLiteral("Held sale")));
      name->setObjectName(QStringLiteral("heldSaleTitle"));
      name->setTextFormat(Qt::PlainText);
      name->setStyleSheet(QStringLiteral("font-weight: 600;"));
      const auto items = sale.find("items");
      const auto count = items != sale.end() && items->is_array() ? items->size() : 0;
      auto* meta = new QLabel(QString::number(count) + QStringLiteral(" item(s) · by ") +
                              textOr(sale, "createdByName", QString()));
      meta->setObjectName(QStringLiteral("heldSaleMeta"));
      meta->setTextFormat(Qt::PlainText);
      meta->setProperty("role", QStringLiteral("faint"));
      texts->addWidget(name);
      texts->addWidget(meta);
      row->addLayout(texts, 1);

      const auto total = sale.find("estimatedTotal");
      const double amount = total != sale.end() && total->is_number() ? total->get<double>() : 0;
      auto* money = new QLabel(::money(amount, currencySymbol));
      money->setObjectName(QStringLiteral("heldSaleTotal"));
      money->setStyleSheet(QStringLiteral("font-weight: 600;"));
      row->addWidget(money);

      auto* discard = new QPushButton;
      discard->setObjectName(QStringLiteral("discardHeldSale"));
      discard->setProperty("role", QStringLiteral("icon"));
      discard->setToolTip(QStringLiteral("Discard"));
      discard->setCursor(Qt::PointingHandCursor);
      setThemedIcon(discard, QStringLiteral("delete_outline"), &AppTokens::danger);
      connect(discard, &QPushButton::clicked, this, [this, i] { choose({Choice::discard, i}); });
      row->addWidget(discard);

      for (QLabel* label : card->findChildren<QLabel*>()) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
      }
      list->addWidget(card);
    }
  }
  list->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->setFixedWidth(380 + 12);
  scroll->setMinimumHeight(qMin(420, content->sizeHint().height()));
  scroll->setMaximumHeight(420);
  root->addWidget(scroll);

  auto* buttons = new QDialogButtonBox;
  auto* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeHeldSales"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  root->addWidget(buttons);
}

void HeldSalesDialog::choose(Choice choice) {
  choice_ = choice;
  accept();
}
