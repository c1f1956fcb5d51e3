#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class AppState;
class AppBadge;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

// One entry of the sidebar: who sees it and how its screen is made.
struct NavItem {
  QString label;
  QString glyph;  // Material Icons ligature
  QStringList roles;
  std::optional<QStringList> profiles;  // none: every business profile
  QWidget* (*create)(AppState& state);
};

// All navigation items, in sidebar order.
const QList<NavItem>& navItems();

// The items a role sees under a business profile (none when no settings are loaded, which
// hides every profile-bound item).
QList<const NavItem*> visibleNavItems(const QString& role, const std::optional<QString>& profile);

// The frame of the signed-in till: the sidebar (brand, navigation, theme switch, user, sign-out)
// and the one screen selected in it. Lower roles also get a banner while a super admin is active.
//
// objectNames: "sidebar", "sidebarName", "nav:<label>" (tiles), "themeSwitch", "userName",
// "staffCodeBadge", "roleLabel", "signOutButton", "presenceBanner", "dismissPresence".
class AppShell : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPresenceIntervalMs = 45'000;

  explicit AppShell(AppState& state, QWidget* parent = nullptr);

  int selectedPosition() const { return selected_; }
  QStringList visibleLabels() const;
  // The label of the item whose screen is open; empty when none is.
  QString currentLabel() const;
  QWidget* currentScreen() const { return screen_; }
  bool presenceFlag() const { return presence_; }
  bool presenceDismissed() const { return dismissed_; }
  bool isPresenceBannerShown() const;
  // The repeating presence check; null for roles that are never checked.
  const QTimer* presenceTimer() const { return presenceTimer_; }

  void select(int position);
  QCoro::Task<> _checkPresence();

 private:
  void _redraw();
  void _rebuildTiles();
  void _showSelectedScreen();
  void _dismissPresence();
  QCoro::Task<> _signOut();

  AppState& state_;
  QList<const NavItem*> visible_;
  int selected_ = 0;
  const NavItem* openItem_ = nullptr;
  QPointer<QWidget> screen_;
  bool presence_ = false;
  bool dismissed_ = false;
  QTimer* presenceTimer_ = nullptr;

  QLabel* avatar_;
  QLabel* name_;
  QVBoxLayout* tiles_;
  QList<QPushButton*> tileButtons_;
  QPushButton* themeSwitch_;
  QLabel* userName_;
  AppBadge* staffCode_;
  QLabel* roleLabel_;
  QFrame* banner_;
  QVBoxLayout* screenHolder_;
};
