#include "screens/shell/login_screen.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/api_exception.h"
#include "screens/common/form_parts.h"
#include "screens/shell/brand_logo.h"
#include "state/app_state.h"
#include "theme/app_theme.h"
#include "widgets/busy_ring.h"
#include "widgets/error_banner.h"

namespace login_detail {

namespace {

constexpr int kGridStep = 42;
constexpr int kNodeCount = 14;
constexpr quint32 kNodeSeed = 7;

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// White text at a given strength; the panel is dark in light and dark mode alike.
QLabel* whiteLabel(const QString& text, qreal alpha, int pixelSize, int weight = 400) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1); font-size: %2px; "
                                      "font-weight: %3; background: transparent;")
                           .arg(qRound(alpha * 255))
                           .arg(pixelSize)
                           .arg(weight));
  return label;
}

}  // namespace

const QList<QPointF>& TechGridPainter::nodeFractions() {
  static const QList<QPointF> nodes = [] {
    QRandomGenerator random(kNodeSeed);
    QList<QPointF> result;
    for (int i = 0; i < kNodeCount; ++i) {
      const double x = random.generateDouble();
      const double y = random.generateDouble();
      result.append(QPointF(x, y));
    }
    return result;
  }();
  return nodes;
}

void TechGridPainter::paint(QPainter& painter, const QSizeF& size) const {
  const qreal w = size.width();
  const qreal h = size.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  painter.setPen(QPen(withAlpha(Qt::white, 0.045), 1.0));
  for (int x = 0; x < w; x += kGridStep) painter.drawLine(QPointF(x, 0), QPointF(x, h));
  for (int y = 0; y < h; y += kGridStep) painter.drawLine(QPointF(0, y), QPointF(w, y));

  QList<QPointF> nodes;
  for (const QPointF& fraction : nodeFractions())
    nodes.append(QPointF(fraction.x() * w, fraction.y() * h));

  painter.setPen(QPen(withAlpha(accent_, 0.18), 1.2));
  for (int i = 0; i + 1 < nodes.size(); ++i) painter.drawLine(nodes[i], nodes[i + 1]);

  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(accent_, 0.5));
  for (const QPointF& node : nodes) painter.drawEllipse(node, 2.4, 2.4);

  const QPointF glowCentre(0.8 * w, 0.15 * h);
  QRadialGradient glow(glowCentre, 220);
  glow.setColorAt(0, withAlpha(accent_, 0.12));
  glow.setColorAt(1, withAlpha(accent_, 0.0));
  painter.setBrush(glow);
  painter.drawEllipse(glowCentre, 220, 220);
  painter.restore();
}

BrandingPanel::BrandingPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("brandingPanel"));
  setAttribute(Qt::WA_OpaquePaintEvent);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(48, 64, 48, 64);
  layout->setSpacing(0);
  layout->addStretch(1);

  logo_ = new QLabel;
  logo_->setFixedSize(52, 52);
  auto* glow = new QGraphicsDropShadowEffect(logo_);
  glow->setOffset(0, 0);
  glow->setBlurRadius(24);
  logo_->setGraphicsEffect(glow);
  layout->addWidget(logo_, 0, Qt::AlignLeft);
  layout->addSpacing(24);

  name_ = whiteLabel(QString(), 1.0, 30, 600);
  name_->setObjectName(QStringLiteral("brandingName"));
  layout->addWidget(name_);
  layout->addSpacing(12);

  layout->addWidget(whiteLabel(QStringLiteral("One counter, one system — sales, stock, and staff\n"
                                              "accountability in a single access point."),
                               0.6, 14));
  layout->addSpacing(32);

  const std::pair<const char*, const char*> features[] = {
      {"bolt", "Works fully offline — nothing waits on a connection"},
      {"fingerprint", "Every action is stamped with a staff ID and timestamp"},
      {"sync", "Syncs to the cloud dashboard when back online"},
  };
  for (const auto& [glyph, text] : features) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* glyphLabel = new QLabel(QString::fromLatin1(glyph));
    glyphLabel->setFixedSize(18, 18);
    glyphLabel->setAlignment(Qt::AlignCenter);
    featureIcons_.append(glyphLabel);
    row->addWidget(glyphLabel, 0, Qt::AlignTop);
    row->addWidget(whiteLabel(QString::fromUtf8(text), 0.75, 13), 1);
    layout->addLayout(row);
    layout->addSpacing(14);
  }
  layout->addStretch(1);
}

void BrandingPanel::setBrand(const QString& softwareName, const QPixmap& logo,
                             const QColor& accent) {
  name_->setText(softwareName);
  logo_->setPixmap(logo);
  static_cast<QGraphicsDropShadowEffect*>(logo_->graphicsEffect())
      ->setColor(withAlpha(accent, 0.35));
  for (QLabel* glyph : featureIcons_)
    glyph->setStyleSheet(QStringLiteral("font-family: \"Material Icons\"; font-size: 18px; "
                                        "color: %1; background: transparent;")
                             .arg(accent.name()));
  if (accent != accent_) {
    accent_ = accent;
    update();
  }
}

void BrandingPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x0B, 0x0E, 0x17));
  TechGridPainter(accent_).paint(painter, size());
}

}  // namespace login_detail

namespace {

// The credit strip under the sign-in screen.
QWidget* poweredByFooter() {
  auto* footer = new QWidget;
  footer->setObjectName(QStringLiteral("poweredByFooter"));
  auto* layout = new QVBoxLayout(footer);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* line = new QFrame;
  line->setProperty("role", QStringLiteral("divider"));
  layout->addWidget(line);
  const QStringList items = {QStringLiteral("Powered by Orvanta"),
                             QStringLiteral("Point of sale for small businesses"),
                             QStringLiteral("Works offline")};
  auto* credits = new QLabel(items.join(QStringLiteral("  ·  ")));
  credits->setWordWrap(true);
  credits->setAlignment(Qt::AlignCenter);
  credits->setProperty("tone", QStringLiteral("faint"));
  credits->setStyleSheet(QStringLiteral("font-size: 11px;"));
  credits->setContentsMargins(16, 10, 16, 10);
  layout->addWidget(credits);
  return footer;
}

}  // namespace

LoginScreen::LoginScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("loginScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* main = new QHBoxLayout;
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  outer->addLayout(main, 1);
  outer->addWidget(poweredByFooter());

  panel_ = new login_detail::BrandingPanel;
  main->addWidget(panel_, 5);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  main->addWidget(scroll, 4);

  auto* column = new QWidget;
  scroll->setWidget(column);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(32, 32, 32, 32);
  columnLayout->addStretch(1);

  compactLogo_ = new QLabel;
  compactLogo_->setObjectName(QStringLiteral("compactLogo"));
  compactLogo_->setFixedSize(48, 48);
  columnLayout->addWidget(compactLogo_, 0, Qt::AlignHCenter);
  columnLayout->addSpacing(20);

  auto* form = new QWidget;
  form->setMaximumWidth(380);
  form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  centre->addWidget(form, 100);
  centre->addStretch(1);
  columnLayout->addLayout(centre);
  columnLayout->addStretch(1);

  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* secure = new QHBoxLayout;
  secure->setSpacing(6);
  secure->addWidget(makeIconLabel(QStringLiteral("verified_user"), 14, QStringLiteral("faint")));
  secure->addWidget(spacedCaption(QStringLiteral("Secure staff access"), QStringLiteral("faint")));
  secure->addStretch(1);
  layout->addLayout(secure);
  layout->addSpacing(10);

  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("loginTitle"));
  title_->setProperty("role", QStringLiteral("headline"));
  title_->setWordWrap(true);
  layout->addWidget(title_);
  layout->addSpacing(6);

  auto* note =
      new QLabel(QStringLiteral("Every sign-in and sale is logged against your staff ID."));
  note->setProperty("role", QStringLiteral("muted"));
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addSpacing(24);

  email_ = addLabelledField(layout, QStringLiteral("Staff email"), QStringLiteral("person"),
                            QStringLiteral("emailField"));
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  layout->addSpacing(14);

  password_ = addLabelledField(layout, QStringLiteral("Password"), QStringLiteral("lock"),
                               QStringLiteral("passwordField"));
  eye_ = password_->addAction(QIcon(), QLineEdit::TrailingPosition);
  eye_->setObjectName(QStringLiteral("togglePassword"));
  connect(eye_, &QAction::triggered, this, &LoginScreen::_toggleHide);

  setFocusProxy(email_);
  // Straight after a first-run setup whose sign-in did not happen: the owner's e-mail is known,
  // and the reason shows until they type.
  if (const auto& hint = state_.signInHint()) {
    email_->setText(hint->email);
    error_ = hint->message;
    setFocusProxy(password_);
  }
  // An error is about what was typed: typing again takes it away.
  for (QLineEdit* field : {email_, password_}) {
    connect(field, &QLineEdit::textEdited, this, [this] {
      if (error_.isEmpty()) return;
      error_.clear();
      _redraw();
    });
  }

  // Enter in the e-mail field moves on to the password, as a cashier expects.
  connect(email_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
  connect(password_, &QLineEdit::returnPressed, this, [this] { _submit(); });

  banner_ = new ErrorBanner;
  layout->addWidget(banner_);
  layout->addSpacing(20);

  signIn_ = new QPushButton(QStringLiteral("Sign in"));
  signIn_->setObjectName(QStringLiteral("signInButton"));
  signIn_->setProperty("role", QStringLiteral("primary"));
  signIn_->setFixedHeight(46);
  signIn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(signIn_, &QPushButton::clicked, this, [this] { _submit(); });
  layout->addWidget(signIn_);

  connect(&state_, &AppState::changed, this, &LoginScreen::_redraw);
  connect(themeNotifier(), &ThemeNotifier::themeChanged, this, &LoginScreen::_redraw);
  _redraw();
  _applyWidth();
}

QCoro::Task<> LoginScreen::_submit() {
  if (busy_) co_return;
  error_.clear();
  busy_ = true;
  _redraw();

  QPointer<LoginScreen> self(this);
  AppState& state = state_;
  const QString email = email_->text().trimmed();
  const QString password = password_->text();
  QString failure;
  try {
    co_await state.login(email, password);
  } catch (const ApiException& e) {
    failure = e.message();
    // The backend's lock-out refusal does not say for how long; a cashier needs to know.
    if (e.statusCode() == 429 && !failure.contains(QRegularExpression(QStringLiteral("\\d"))))
      failure = QStringLiteral("Too many failed sign-in attempts. Try again in %1 minutes.")
                    .arg(kSignInLockMinutes);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  error_ = failure;
  busy_ = false;
  _redraw();
}

void LoginScreen::_toggleHide() {
  hidePassword_ = !hidePassword_;
  _redraw();
}

void LoginScreen::_redraw() {
  const QString name = softwareNameOf(state_);
  title_->setText(QStringLiteral("Sign in to ") + name);
  compactLogo_->setPixmap(brandLogo(state_, 48, 12));
  panel_->setBrand(name, brandLogo(state_, 52, 14), tokensOf().accent);

  password_->setEchoMode(hidePassword_ ? QLineEdit::Password : QLineEdit::Normal);
  setThemedActionIcon(
      eye_, hidePassword_ ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
      &AppTokens::textMuted);
  eye_->setToolTip(hidePassword_ ? QStringLiteral("Show password")
                                 : QStringLiteral("Hide password"));

  banner_->setMessage(error_);
  setButtonBusy(signIn_, busy_);
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _applyWidth();
}

void LoginScreen::_applyWidth() {
  const bool wide = width() >= kWideLayoutMinWidth;
  panel_->setVisible(wide);
  compactLogo_->setVisible(!wide);
}
