#include "app/orvanta_app.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>

#include "app/splash_screen.h"
#include "screens/selling/open_shift_warning.h"
#include "screens/shell/app_shell.h"
#include "screens/shell/brand_logo.h"
#include "screens/shell/first_run_setup_screen.h"
#include "screens/shell/login_screen.h"
#include "services/local_server.h"
#include "state/app_state.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

OrvantaApp::OrvantaApp(QWidget* parent)
    : OrvantaApp(
          std::make_unique<AppState>(), [] { return orvanta::ensureLocalServerRunning(); },
          parent) {}

OrvantaApp::OrvantaApp(std::unique_ptr<AppState> state, StartStep beforeBootstrap, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), beforeBootstrap_(std::move(beforeBootstrap)) {
  setObjectName(QStringLiteral("orvantaApp"));
  setWindowIcon(appIcon());
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  connect(state_.get(), &AppState::changed, this, &OrvantaApp::_rebuild);
  _rebuild();
  _bootstrap.emplace(_startup());
}

OrvantaApp::~OrvantaApp() {
  // The pages refer to the state; they go first.
  delete current_;
}

QCoro::Task<> OrvantaApp::_startup() {
  QPointer<OrvantaApp> self(this);
  // Neither step may keep the first screen away: whatever they do, start-up ends here.
  try {
    if (beforeBootstrap_) co_await beforeBootstrap_();
  } catch (const std::exception&) {
  }
  if (!self) co_return;
  try {
    co_await state_->bootstrap();
  } catch (const std::exception&) {
  }
  if (!self) co_return;
  started_ = true;
  _rebuild();
}

void OrvantaApp::_rebuild() {
  _applyLook();

  Page wanted = Page::splash;
  if (started_) {
    if (state_->user())
      wanted = Page::shell;
    else if (state_->needsSetup())
      wanted = Page::setup;
    else
      wanted = Page::login;
  }
  if (wanted == page_ && current_) return;

  QWidget* next = nullptr;
  switch (wanted) {
    case Page::splash:
      next = new SplashScreen;
      break;
    case Page::setup:
      next = new FirstRunSetupScreen(*state_);
      break;
    case Page::login:
      next = new LoginScreen(*state_);
      break;
    case Page::shell:
      next = new AppShell(*state_);
      break;
  }
  // The page being replaced may still be inside the handler that signed in or out, so it is
  // taken off the window now and deleted once control is back in the event loop.
  if (QWidget* old = current_) {
    stack_->removeWidget(old);
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  page_ = wanted;
  current_ = next;
  stack_->addWidget(next);
  stack_->setCurrentWidget(next);
  // The focus was on the page just taken away: hand it to the new page (sign-in and setup pass
  // it on to their first field), so the cashier can type at once.
  next->setFocus(Qt::OtherFocusReason);
}

namespace {
constexpr QSize kFirstSize(1280, 800);
}  // namespace

void OrvantaApp::placeOnScreen() {
  if (const auto saved = state_->windowGeometry(); saved && restoreGeometry(*saved)) {
    // Saved on a larger or another screen: keep it only where it is wholly visible now.
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (screen != nullptr && screen->availableGeometry().contains(frameGeometry())) return;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    resize(kFirstSize);
    return;
  }
  // The frame (title bar and borders) is only known once shown; allow for a usual one.
  const QRect free = screen->availableGeometry();
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize margin = frame.isEmpty() ? QSize(16, 40) : frame;
  const QSize size = kFirstSize.boundedTo(free.size() - margin).expandedTo(minimumSize());
  resize(size);
  move(free.left() + (free.width() - size.width() - margin.width()) / 2,
       free.top() + (free.height() - size.height() - margin.height()) / 2);
}

void OrvantaApp::closeEvent(QCloseEvent* event) {
  // Closing while signed in says so when a shift is left open: the question needs the backend,
  // so this close waits and the window closes again once it is answered. Closing again while the
  // backend has not answered closes at once: a backend that hangs never keeps the till open.
  if (page_ == Page::shell && !closeConfirmed_ && !askingToClose_) {
    event->ignore();
    _confirmClose();
    return;
  }
  state_->setWindowGeometry(saveGeometry());
  QWidget::closeEvent(event);
}

QCoro::Task<> OrvantaApp::_confirmClose() {
  askingToClose_ = true;
  QPointer<OrvantaApp> self(this);
  LeavingTill leaving{QStringLiteral("Close Orvanta with the shift open?"),
                      QStringLiteral("Close Orvanta"), QStringLiteral("Keep it open")};
  QCoro::Task<bool> asking = confirmLeavingOpenShift(this, *state_, std::move(leaving));
  const bool leave = co_await std::move(asking);
  if (!self) co_return;
  askingToClose_ = false;
  if (!leave) co_return;
  closeConfirmed_ = true;
  close();
}

void OrvantaApp::_applyLook() {
  setWindowTitle(softwareNameOf(*state_));

  const std::optional<BusinessSettings>& settings = state_->settings();
  const AccentPalette palette =
      settings ? accentPaletteFromName(settings->accentPalette) : AccentPalette::emerald;
  const Brightness brightness =
      state_->brightness() == AppState::Brightness::dark ? Brightness::dark : Brightness::light;
  const int key = static_cast<int>(palette) * 2 + static_cast<int>(brightness);
  if (key == lookKey_) return;
  lookKey_ = key;
  applyTheme(buildTheme(AppTokens::of(palette, brightness), brightness),
             isVisible() ? ThemeTransition::animated : ThemeTransition::immediate);
}
