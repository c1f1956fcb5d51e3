#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class QStackedLayout;

// The root of the running till: the one AppState, the start-up task, and the window that shows
// the splash until start-up has finished, then first-run setup, sign-in or the app shell as the
// state says. It applies the look, the window title and the icon on every change of the state.
class OrvantaApp : public QWidget {
  Q_OBJECT
 public:
  // What the window can show.
  enum class Page { splash, setup, login, shell };

  // Runs before AppState::bootstrap; must not throw (the real one never fails).
  using StartStep = std::function<QCoro::Task<>()>;

  // The real till: the platform's preference file, the built-in backend address and the local
  // backend supervisor.
  explicit OrvantaApp(QWidget* parent = nullptr);
  // For tests: a prepared state and the step that stands for the supervisor.
  OrvantaApp(std::unique_ptr<AppState> state, StartStep beforeBootstrap, QWidget* parent = nullptr);
  ~OrvantaApp() override;

  AppState& state() { return *state_; }
  Page page() const { return page_; }
  QWidget* currentPage() const { return current_; }
  bool startupFinished() const { return started_; }

  // Puts the window where it was when last closed on this till, or, the first time (or when
  // that place is on no screen now), at 1280×800 cut to the screen's free area and centred.
  void placeOnScreen();

 protected:
  // Keeps the window's size and place for the next start; while signed in, first warns when a
  // shift is left open on this till.
  void closeEvent(QCloseEvent* event) override;

 private:
  QCoro::Task<> _startup();
  QCoro::Task<> _confirmClose();
  void _rebuild();
  void _applyLook();

  std::unique_ptr<AppState> state_;
  StartStep beforeBootstrap_;
  std::optional<QCoro::Task<>> _bootstrap;
  bool started_ = false;
  bool askingToClose_ = false;
  bool closeConfirmed_ = false;
  int lookKey_ = -1;
  Page page_ = Page::splash;
  QWidget* current_ = nullptr;
  QStackedLayout* stack_;
};
