#include "screens/shell/app_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/common/dialogs.h"
#include "screens/selling/open_shift_warning.h"
#include "screens/selling/sell_screen.h"
#include "screens/shell/brand_logo.h"
#include "screens/shell/screen_factory.h"
#include "state/app_state.h"
#include "theme/app_theme.h"
#include "widgets/app_badge.h"
#include "widgets/elided_label.h"
#include "widgets/themed_icon.h"

namespace {

const QString kSuperAdmin = QStringLiteral("SUPER_ADMIN");
const QString kAdmin = QStringLiteral("ADMIN");
const QString kSupervisor = QStringLiteral("SUPERVISOR");
const QString kDataEntry = QStringLiteral("DATA_ENTRY");
const QString kFrontDesk = QStringLiteral("FRONT_DESK");

constexpr int kSidebarWidth = 220;
constexpr int kAvatarSize = 34;

// The sidebar's top: a soft fade from the accent tint in one corner to nothing in the other.
class SidebarHeader : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient fade(rect().topLeft(), rect().bottomRight());
    QColor tint = tokensOf().accentSoft;
    fade.setColorAt(0, tint);
    tint.setAlpha(0);
    fade.setColorAt(1, tint);
    painter.fillRect(rect(), fade);
  }
};

// The business logo in a small white circle.
QPixmap avatarPixmap(const AppState& state) {
  const QPixmap logo = brandLogo(state, kAvatarSize - 6, (kAvatarSize - 6) / 2.0);
  QPixmap result(QSize(kAvatarSize, kAvatarSize) * logo.devicePixelRatio());
  result.setDevicePixelRatio(logo.devicePixelRatio());
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(0, 0, kAvatarSize, kAvatarSize));
  painter.drawPixmap(QPointF(3, 3), logo);
  return result;
}

}  // namespace

const QList<NavItem>& navItems() {
  static const QList<NavItem> items = {
      {QStringLiteral("Sell"),
       QStringLiteral("point_of_sale"),
       {kSuperAdmin, kAdmin, kSupervisor, kFrontDesk},
       std::nullopt,
       &screens::sell},
      {QStringLiteral("Products"),
       QStringLiteral("inventory_2"),
       {kSuperAdmin, kAdmin, kSupervisor, kDataEntry},
       std::nullopt,
       &screens::products},
      {QStringLiteral("Reports"),
       QStringLiteral("bar_chart"),
       {kSuperAdmin, kAdmin, kSupervisor},
       std::nullopt,
       &screens::reports},
      {QStringLiteral("Insights"),
       QStringLiteral("trending_up"),
       {kSuperAdmin, kAdmin, kSupervisor},
       std::nullopt,
       &screens::insights},
      {QStringLiteral("Low stock"),
       QStringLiteral("warning_amber"),
       {kSuperAdmin, kAdmin, kSupervisor},
       std::nullopt,
       &screens::lowStock},
      {QStringLiteral("Vendors"),
       QStringLiteral("local_shipping"),
       {kSuperAdmin, kAdmin, kSupervisor},
       std::nullopt,
       &screens::vendors},
      {QStringLiteral("Receive stock"),
       QStringLiteral("move_to_inbox"),
       {kSuperAdmin, kAdmin, kSupervisor, kDataEntry},
       std::nullopt,
       &screens::receiveStock},
      {QStringLiteral("Stock count"),
       QStringLiteral("assignment_turned_in"),
       {kSuperAdmin, kAdmin, kSupervisor, kDataEntry},
       std::nullopt,
       &screens::stockCount},
      {QStringLiteral("Discounts"),
       QStringLiteral("percent"),
       {kSuperAdmin, kAdmin},
       std::nullopt,
       &screens::discounts},
      {QStringLiteral("Attendance"),
       QStringLiteral("fingerprint"),
       {kSuperAdmin, kAdmin, kSupervisor, kFrontDesk},
       std::nullopt,
       &screens::attendance},
      {QStringLiteral("Rooms"),
       QStringLiteral("hotel"),
       {kSuperAdmin, kAdmin, kSupervisor, kFrontDesk},
       QStringList{QStringLiteral("HOTEL")},
       &screens::rooms},
      {QStringLiteral("Activity log"),
       QStringLiteral("list"),
       {kSuperAdmin, kAdmin, kSupervisor},
       std::nullopt,
       &screens::activityLog},
      {QStringLiteral("Staff"),
       QStringLiteral("badge"),
       {kSuperAdmin, kAdmin},
       std::nullopt,
       &screens::staff},
      {QStringLiteral("Printers & drawer"),
       QStringLiteral("print"),
       {kSuperAdmin, kAdmin},
       std::nullopt,
       &screens::printers},
      {QStringLiteral("Branding & settings"),
       QStringLiteral("settings"),
       {kSuperAdmin, kAdmin},
       std::nullopt,
       &screens::branding},
  };
  return items;
}

QList<const NavItem*> visibleNavItems(const QString& role, const std::optional<QString>& profile) {
  QList<const NavItem*> result;
  for (const NavItem& item : navItems()) {
    if (!item.roles.contains(role)) continue;
    if (item.profiles && (!profile || !item.profiles->contains(*profile))) continue;
    result.append(&item);
  }
  return result;
}

AppShell::AppShell(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("appShell"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  // Sidebar.
  auto* sidebar = new QFrame;
  sidebar->setObjectName(QStringLiteral("sidebar"));
  sidebar->setProperty("role", QStringLiteral("sidebar"));
  sidebar->setFixedWidth(kSidebarWidth);
  row->addWidget(sidebar);
  auto* side = new QVBoxLayout(sidebar);
  side->setContentsMargins(0, 0, 1, 0);
  side->setSpacing(0);

  auto* header = new SidebarHeader;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 18, 16, 18);
  headerRow->setSpacing(10);
  avatar_ = new QLabel;
  avatar_->setFixedSize(kAvatarSize, kAvatarSize);
  headerRow->addWidget(avatar_);
  auto* name = new ElidedLabel;
  name->setObjectName(QStringLiteral("sidebarName"));
  name->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
  name_ = name;
  headerRow->addWidget(name_, 1);
  side->addWidget(header);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  tiles_ = new QVBoxLayout(list);
  tiles_->setContentsMargins(10, 6, 10, 6);
  tiles_->setSpacing(2);
  tiles_->addStretch(1);
  scroll->setWidget(list);
  side->addWidget(scroll, 1);

  auto* divider = new QFrame;
  divider->setProperty("role", QStringLiteral("divider"));
  side->addWidget(divider);

  auto* bottom = new QVBoxLayout;
  bottom->setContentsMargins(14, 12, 14, 12);
  bottom->setSpacing(6);
  themeSwitch_ = new QPushButton;
  themeSwitch_->setObjectName(QStringLiteral("themeSwitch"));
  connect(themeSwitch_, &QPushButton::clicked, this, [this] {
    state_.setThemeOverride(state_.brightness() == AppState::Brightness::dark
                                ? QStringLiteral("light")
                                : QStringLiteral("dark"));
  });
  bottom->addWidget(themeSwitch_);
  bottom->addSpacing(6);

  auto* userRow = new QHBoxLayout;
  userRow->setSpacing(6);
  auto* userName = new ElidedLabel;
  userName->setObjectName(QStringLiteral("userName"));
  userName->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500;"));
  userName_ = userName;
  userRow->addWidget(userName_, 1);
  staffCode_ = new AppBadge(QString(), BadgeTone::neutral);
  staffCode_->setObjectName(QStringLiteral("staffCodeBadge"));
  userRow->addWidget(staffCode_);
  bottom->addLayout(userRow);

  roleLabel_ = new QLabel;
  roleLabel_->setObjectName(QStringLiteral("roleLabel"));
  roleLabel_->setProperty("role", QStringLiteral("faint"));
  bottom->addWidget(roleLabel_);

  auto* signOut = new QPushButton(QStringLiteral("Sign out"));
  signOut->setObjectName(QStringLiteral("signOutButton"));
  signOut->setProperty("role", QStringLiteral("text"));
  setThemedIcon(signOut, QStringLiteral("logout"), &AppTokens::textFaint, 16);
  connect(signOut, &QPushButton::clicked, this, [this] { _signOut(); });
  bottom->addWidget(signOut, 0, Qt::AlignLeft);
  side->addLayout(bottom);

  // Content: the presence banner over the selected screen.
  auto* content = new QVBoxLayout;
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  row->addLayout(content, 1);

  banner_ = new QFrame;
  banner_->setObjectName(QStringLiteral("presenceBanner"));
  banner_->setProperty("role", QStringLiteral("banner"));
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(16, 6, 8, 6);
  bannerRow->setSpacing(8);
  bannerRow->addWidget(makeIconLabel(QStringLiteral("visibility"), 16, QStringLiteral("accent")));
  auto* bannerText =
      new QLabel(QStringLiteral("A super admin is currently active on this system."));
  bannerText->setProperty("tone", QStringLiteral("accent"));
  bannerText->setStyleSheet(QStringLiteral("font-size: 12px;"));
  bannerRow->addWidget(bannerText, 1);
  auto* dismiss = new QPushButton;
  dismiss->setObjectName(QStringLiteral("dismissPresence"));
  dismiss->setProperty("role", QStringLiteral("icon"));
  dismiss->setToolTip(QStringLiteral("Dismiss"));
  setThemedIcon(dismiss, QStringLiteral("close"), &AppTokens::accent, 16);
  connect(dismiss, &QPushButton::clicked, this, &AppShell::_dismissPresence);
  bannerRow->addWidget(dismiss);
  banner_->setVisible(false);
  content->addWidget(banner_);

  screenHolder_ = new QVBoxLayout;
  screenHolder_->setContentsMargins(28, 24, 28, 24);
  content->addLayout(screenHolder_, 1);

  connect(&state_, &AppState::changed, this, &AppShell::_redraw);
  connect(themeNotifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
  _redraw();

  // The role is read once: the owners of the system are never told about themselves.
  const QString role = state_.user() ? state_.user()->role : QString();
  if (role != kSuperAdmin && role != kAdmin) {
    presenceTimer_ = new QTimer(this);
    presenceTimer_->setInterval(kPresenceIntervalMs);
    connect(presenceTimer_, &QTimer::timeout, this, [this] { _checkPresence(); });
    presenceTimer_->start();
    _checkPresence();
  }
}

QStringList AppShell::visibleLabels() const {
  QStringList labels;
  for (const NavItem* item : visible_) labels << item->label;
  return labels;
}

QString AppShell::currentLabel() const {
  return openItem_ ? openItem_->label : QString();
}

bool AppShell::isPresenceBannerShown() const {
  return !banner_->isHidden();
}

void AppShell::select(int position) {
  if (position < 0 || position >= visible_.size()) return;
  selected_ = position;
  _redraw();
}

// Signing out drops the sell screen and its cart: a cashier with items rung up is asked, and
// anyone leaving a shift open on this till is told.
QCoro::Task<> AppShell::_signOut() {
  const auto* sell = findChild<SellScreen*>();
  if (sell != nullptr && !sell->cart().isEmpty()) {
    QPointer<AppShell> self(this);
    dialogs::Question question{QStringLiteral("Sign out?"),
                               QStringLiteral("The cart still has items. Signing out clears "
                                              "them; hold the sale first to keep it."),
                               QStringLiteral("Sign out")};
    QCoro::Task<bool> asking = dialogs::confirm(this, std::move(question));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
  }
  QPointer<AppShell> self(this);
  LeavingTill leaving{QStringLiteral("Sign out with the shift open?"), QStringLiteral("Sign out"),
                      QStringLiteral("Stay signed in")};
  QCoro::Task<bool> warning = confirmLeavingOpenShift(this, state_, std::move(leaving));
  const bool leave = co_await std::move(warning);
  if (!self || !leave) co_return;
  state_.logout();
}

QCoro::Task<> AppShell::_checkPresence() {
  ApiClient* api = state_.api();
  if (!api) co_return;
  QPointer<AppShell> self(this);
  try {
    const ApiClient::Json answer = co_await api->superAdminPresence();
    if (!self) co_return;
    const auto active = answer.find("superAdminActive");
    presence_ = active != answer.end() && active->is_boolean() && active->get<bool>();
  } catch (const std::exception&) {
    // Presence is a courtesy: a failed check keeps what the banner last knew.
    co_return;
  }
  _redraw();
}

void AppShell::_dismissPresence() {
  dismissed_ = true;
  _redraw();
}

void AppShell::_redraw() {
  const std::optional<AppUser>& user = state_.user();
  const std::optional<BusinessSettings>& settings = state_.settings();
  const QString role = user ? user->role : QString();

  const QList<const NavItem*> visible = visibleNavItems(
      role, settings ? std::optional<QString>(settings->businessProfile) : std::nullopt);
  if (visible != visible_) {
    visible_ = visible;
    _rebuildTiles();
  }
  if (selected_ >= visible_.size()) selected_ = 0;
  for (int i = 0; i < tileButtons_.size(); ++i) {
    const bool selected = i == selected_;
    QPushButton* tile = tileButtons_[i];
    if (tile->property("selected").toBool() != selected)
      setStyleProperty(tile, "selected", selected);
    setThemedIcon(tile, visible_[i]->glyph, selected ? &AppTokens::accent : &AppTokens::textMuted,
                  18);
  }
  _showSelectedScreen();

  avatar_->setPixmap(avatarPixmap(state_));
  static_cast<ElidedLabel*>(name_)->setFullText(softwareNameOf(state_));
  themeSwitch_->setText(state_.brightness() == AppState::Brightness::dark
                            ? QStringLiteral("Switch to light")
                            : QStringLiteral("Switch to dark"));
  setThemedIcon(themeSwitch_,
                state_.brightness() == AppState::Brightness::dark ? QStringLiteral("light_mode")
                                                                  : QStringLiteral("dark_mode"),
                &AppTokens::text, 16);
  static_cast<ElidedLabel*>(userName_)->setFullText(user ? user->name : QString());
  const QString staffCode = user ? user->staffCode : QString();
  staffCode_->setText(staffCode);
  staffCode_->setVisible(!staffCode.isEmpty());
  roleLabel_->setText(roleLabel(role));

  banner_->setVisible(role != kSuperAdmin && presence_ && !dismissed_);
}

void AppShell::_rebuildTiles() {
  for (QPushButton* tile : tileButtons_) delete tile;
  tileButtons_.clear();
  for (int i = 0; i < visible_.size(); ++i) {
    // "&" would mark a keyboard mnemonic on a button ("Printers & drawer"); doubled it shows.
    auto* tile = new QPushButton(
        QString(visible_[i]->label).replace(QLatin1Char('&'), QStringLiteral("&&")));
    tile->setObjectName(QStringLiteral("nav:") + visible_[i]->label);
    tile->setProperty("role", QStringLiteral("nav"));
    tile->setCursor(Qt::PointingHandCursor);
    connect(tile, &QPushButton::clicked, this, [this, i] { select(i); });
    tiles_->insertWidget(i, tile);
    tileButtons_.append(tile);
  }
}

void AppShell::_showSelectedScreen() {
  const NavItem* wanted = selected_ < visible_.size() ? visible_[selected_] : nullptr;
  if (wanted == openItem_ && (screen_ || !wanted)) return;

  // The old screen may be the one whose action led here (a settings save that changed the
  // profile), so it is taken out now and deleted once control is back in the event loop.
  if (screen_) {
    screen_->hide();
    screenHolder_->removeWidget(screen_);
    screen_->setParent(nullptr);
    screen_->deleteLater();
  }
  openItem_ = wanted;
  screen_ = nullptr;
  if (!wanted) return;
  QWidget* screen = wanted->create(state_);
  screen_ = screen;
  screenHolder_->addWidget(screen);
  screen->show();
  // A screen with a field to start in (a scan field) gets the cursor there when opened.
  if (screen->focusProxy() != nullptr) screen->setFocus(Qt::OtherFocusReason);
}
