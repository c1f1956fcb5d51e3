#include "screens/selling/product_card.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "theme/app_theme.h"
#include "theme/fonts.h"
#include "widgets/app_badge.h"
#include "widgets/images.h"
#include "widgets/money_text.h"

namespace {

constexpr double kRadius = 12;

// `text` in at most two lines of `width`, the second cut with an ellipsis when it overflows.
QString twoLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  if (!first.isValid()) {
    layout.endLayout();
    return text;
  }
  first.setLineWidth(width);
  const int cut = first.textStart() + first.textLength();
  layout.endLayout();
  if (cut >= text.size()) return text;
  const QString rest =
      QFontMetrics(font).elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width);
  return text.left(cut).trimmed() + QLatin1Char('\n') + rest;
}

// The top of the card: the product picture covering the area, or a category glyph.
class CardPicture : public QWidget {
 public:
  CardPicture(QImage image, QString glyph) : image_(std::move(image)), glyph_(std::move(glyph)) {
    setObjectName(QStringLiteral("productPicture"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(40);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  bool showsImage() const { return !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    // Rounded at the top only: the bottom corners are squared off by a plain rectangle.
    QPainterPath clip;
    clip.addRoundedRect(area, kRadius, kRadius);
    QPainterPath bottom;
    bottom.addRect(area.adjusted(0, area.height() / 2, 0, 0));
    clip = clip.united(bottom);
    painter.setClipPath(clip);
    painter.fillRect(area, tokensOf().accentSoft);
    if (!image_.isNull()) {
      const QSizeF scaled =
          QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
      const QRectF target(area.center().x() - scaled.width() / 2,
                          area.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
      painter.drawImage(target, image_);
      return;
    }
    QColor color = tokensOf().accent;
    color.setAlphaF(0.55f);
    painter.setPen(color);
    painter.setFont(iconFont(30));
    painter.drawText(area, Qt::AlignCenter, glyph_);
  }

 private:
  QImage image_;
  QString glyph_;
};

// The keyboard focus ring: the card's rounded outline in the accent colour, drawn over the
// picture and texts.
class FocusRing : public QWidget {
 public:
  explicit FocusRing(QWidget* card) : QWidget(card) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokensOf().accent, 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
  }
};

}  // namespace

QString ProductCard::categoryGlyph(const std::optional<QString>& categoryName) {
  const QString name = categoryName.value_or(QString());
  if (name == QLatin1String("Drinks")) return QStringLiteral("local_drink");
  if (name == QLatin1String("Food")) return QStringLiteral("restaurant");
  if (name == QLatin1String("Groceries")) return QStringLiteral("shopping_basket");
  if (name == QLatin1String("Toiletries")) return QStringLiteral("soap");
  return QStringLiteral("inventory_2");
}

ProductCard::ProductCard(const Product& product, const QString& currencySymbol, QWidget* parent)
    : QFrame(parent), product_(product) {
  setObjectName(QStringLiteral("productCard"));
  setProperty("productId", product.id);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Reached with Tab (a click leaves the focus where the cashier scans); Space or Enter adds.
  setFocusPolicy(Qt::TabFocus);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 10);
  layout->setSpacing(6);

  QImage image;
  if (product.imageUrl && product.imageUrl->startsWith(QLatin1String("data:"))) {
    image = imageFromDataUrl(*product.imageUrl);
  }
  layout->addWidget(new CardPicture(image, categoryGlyph(product.categoryName)), 1);

  auto* name = name_ = new QLabel(product.name);
  name->setObjectName(QStringLiteral("productName"));
  name->setTextFormat(Qt::PlainText);
  name->setWordWrap(true);
  // Style sheets take whole pixels only; 13 is the nearest to the card's 12.5.
  name->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
  // Two lines at most; a longer name is cut with an ellipsis (see resizeEvent).
  name->setFixedHeight(QFontMetrics(uiFont(13, QFont::DemiBold)).lineSpacing() * 2 + 2);
  name->setToolTip(product.name);
  auto* textBox = new QVBoxLayout;
  textBox->setContentsMargins(10, 0, 10, 0);
  textBox->setSpacing(4);
  textBox->addWidget(name);

  // The price never loses digits: when it and the badge do not fit side by side, the badge goes
  // under it and the picture gives up the room (see resizeEvent).
  auto* priceRow = priceRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  priceRow->setSpacing(6);
  auto* price = price_ = new QLabel(money(product.sellingPrice, currencySymbol));
  price->setObjectName(QStringLiteral("productPrice"));
  price->setProperty("tone", QStringLiteral("accent"));
  price->setTextFormat(Qt::PlainText);
  price->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700;"));
  price->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  priceRow->addWidget(price, 1);
  if (!product.unlimitedStock) {
    BadgeTone tone = BadgeTone::neutral;
    QString text;
    if (isOutOfStock()) {
      text = QStringLiteral("Out");
      tone = BadgeTone::danger;
    } else {
      text = QString::number(std::llround(product.stockQty)) + QStringLiteral(" left");
      if (isLowStock()) tone = BadgeTone::warning;
    }
    auto* badge = badge_ = new AppBadge(text, tone);
    badge->setObjectName(QStringLiteral("stockBadge"));
    priceRow->addWidget(badge, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
  textBox->addLayout(priceRow);
  layout->addLayout(textBox);

  for (QLabel* label : findChildren<QLabel*>()) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  focusRing_ = new FocusRing(this);

  liftAnimation_ = new QVariantAnimation(this);
  liftAnimation_->setDuration(120);
  connect(liftAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    lift_ = value.toDouble();
    update();
  });

  if (isOutOfStock()) {
    auto* dim = new QGraphicsOpacityEffect(this);
    dim->setOpacity(0.5);
    setGraphicsEffect(dim);
  }
}

bool ProductCard::isOutOfStock() const {
  return !product_.unlimitedStock && product_.stockQty <= 0;
}

bool ProductCard::isLowStock() const {
  return !product_.unlimitedStock && product_.stockQty <= product_.lowStockThreshold;
}

void ProductCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTokens& tokens = tokensOf();
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (lift_ > 0) {
    // A soft glow in the accent colour, a few widening rings fading out.
    for (int ring = 1; ring <= 4; ++ring) {
      QColor glow = tokens.accent;
      glow.setAlphaF(static_cast<float>(0.05 * lift_ * (5 - ring) / 4.0));
      painter.setPen(QPen(glow, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(area.adjusted(-ring * 0.25, -ring * 0.25, ring * 0.25, ring * 0.25),
                              kRadius, kRadius);
    }
  }
  QColor border = tokens.border;
  if (lift_ > 0) {
    const QColor accent = tokens.accent;
    border = QColor::fromRgbF(
        static_cast<float>(border.redF() + (accent.redF() - border.redF()) * lift_),
        static_cast<float>(border.greenF() + (accent.greenF() - border.greenF()) * lift_),
        static_cast<float>(border.blueF() + (accent.blueF() - border.blueF()) * lift_));
  }
  painter.setPen(QPen(border, 1.0 + 0.4 * lift_));
  painter.setBrush(tokens.surface);
  painter.drawRoundedRect(area, kRadius, kRadius);
}

void ProductCard::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  focusRing_->setGeometry(rect());
  focusRing_->raise();
  focusRing_->show();
}

void ProductCard::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  focusRing_->hide();
}

void ProductCard::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
    QFrame::keyPressEvent(event);
    return;
  }
  event->accept();
  emit tapped(product_);
}

void ProductCard::enterEvent(QEnterEvent* event) {
  QFrame::enterEvent(event);
  setHovered(true);
}

void ProductCard::leaveEvent(QEvent* event) {
  QFrame::leaveEvent(event);
  pressed_ = false;
  setHovered(false);
}

void ProductCard::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  liftAnimation_->stop();
  liftAnimation_->setStartValue(lift_);
  liftAnimation_->setEndValue(hovered ? 1.0 : 0.0);
  liftAnimation_->start();
}

void ProductCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  event->accept();
}

void ProductCard::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit tapped(product_);
}

void ProductCard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  focusRing_->setGeometry(rect());
  if (badge_ != nullptr) {
    const QMargins text = layout()->contentsMargins() + QMargins(10, 0, 10, 0);
    const int room = width() - text.left() - text.right();
    const bool sideBySide =
        price_->sizeHint().width() + priceRow_->spacing() + badge_->sizeHint().width() <= room;
    priceRow_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    priceRow_->setAlignment(
        badge_, sideBySide ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  }
  const QString shown = twoLines(product_.name, name_->font(), qMax(20, name_->width()));
  if (name_->text() != shown) name_->setText(shown);
}
