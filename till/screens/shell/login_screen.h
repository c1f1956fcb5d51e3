#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class AppState;
class ErrorBanner;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace login_detail {

// The decorative grid behind the branding panel: faint lines every 42 units, fourteen linked
// nodes at fixed relative places, and a soft accent glow near the top right.
class TechGridPainter {
 public:
  explicit TechGridPainter(QColor accent) : accent_(accent) {}

  void paint(QPainter& painter, const QSizeF& size) const;

  // The nodes as fractions of the width and height; the same on every call.
  static const QList<QPointF>& nodeFractions();

 private:
  QColor accent_;
};

// The dark left-hand panel of the wide sign-in layout. objectName "brandingPanel".
class BrandingPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BrandingPanel(QWidget* parent = nullptr);

  void setBrand(const QString& softwareName, const QPixmap& logo, const QColor& accent);
  QColor accent() const { return accent_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* logo_;
  QLabel* name_;
  QList<QLabel*> featureIcons_;
  QColor accent_;
};

}  // namespace login_detail

// Staff sign-in. Wide windows (860 units and more) show the branding panel beside the form;
// narrower ones show the logo above it. The root replaces this screen once a user is signed in.
//
// objectNames: "emailField", "passwordField", "togglePassword" (action), "signInButton",
// "errorBanner", "loginTitle", "brandingPanel", "compactLogo", "poweredByFooter".
class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideLayoutMinWidth = 860;
  // How long the backend refuses an e-mail after repeated failed sign-ins.
  static constexpr int kSignInLockMinutes = 30;

  explicit LoginScreen(AppState& state, QWidget* parent = nullptr);

  bool isBusy() const { return busy_; }
  bool isPasswordHidden() const { return hidePassword_; }
  QString errorText() const { return error_; }

  QCoro::Task<> _submit();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _toggleHide();
  void _redraw();
  void _applyWidth();

  AppState& state_;
  bool busy_ = false;
  bool hidePassword_ = true;
  QString error_;

  login_detail::BrandingPanel* panel_;
  QLabel* compactLogo_;
  QLabel* title_;
  QLineEdit* email_;
  QLineEdit* password_;
  QAction* eye_;
  ErrorBanner* banner_;
  QPushButton* signIn_;
};
