#pragma once

// A real backend for screen tests: the server binary on a free port with a fresh database,
// set up as one business whose owner is signed in through a real AppState.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

#include "state/app_state.h"

class ServerSession {
 public:
  ServerSession();
  ~ServerSession();

  bool ok() const { return ok_; }
  QString error() const { return error_; }
  AppState& state() { return *state_; }
  ApiClient& api() { return *state_->api(); }

  // Creates an account of `role` and signs it in instead of the owner.
  void signInAs(const QString& role);
  // Signs the owner (a super admin) back in.
  void signInOwner();

  nlohmann::json createProduct(nlohmann::json body);

 private:
  void fail(const QString& text);

  QTemporaryDir dir_;
  QProcess server_;
  std::unique_ptr<AppState> state_;
  int staffCount_ = 0;
  bool ok_ = false;
  QString error_;
};
