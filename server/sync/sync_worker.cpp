/*
 * Drains the queue of pending changes to the cloud in batches from a single thread. run() sleeps
 * until a push is due or asked for, lets go of the mutex while push() does the work, then
 * publishes the outcome and wakes the callers blocked in syncNow(). The mutex guards the flags,
 * the request counters and the last outcome. start() has to come before syncNow(), which otherwise
 * answers 503.
 */
#include "sync_worker.h"

#include "outbox.h"
#include "settings_store.h"
#include "sync_key_box.h"

#include <orvanta_server/time_text.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace orvanta::server {

namespace {

constexpr std::size_t kMaxChangesPerPush = 500;
// The cloud takes bodies up to 8 MiB; leave room for the envelope.
constexpr std::size_t kMaxBodyBytes = 8u * 1024 * 1024 - 64 * 1024;
// How often the worker looks at the settings for a change of schedule.
constexpr auto kSettingsCheck = std::chrono::seconds(30);
constexpr std::int64_t kFirstRetryMs = 15'000;
// Sent entries are kept a while for inspection, then forgotten.
constexpr std::int64_t kKeepSentMs = 30LL * 24 * 60 * 60 * 1000;

// Schedules use the steady clock so that setting the system time can't delay or rush a push; the
// times stored in the database come from the context's clock instead.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SyncOutcome failure(int status, std::string message) {
  return {false, status, std::move(message)};
}

}  // namespace

SyncWorker::SyncWorker(ServerContext& context) : context_(context) {}

SyncWorker::~SyncWorker() {
  stop();
}

void SyncWorker::start() {
  std::lock_guard lock(mutex_);
  // stopping_ is never cleared, so a stopped worker can't be started again.
  if (running_ || stopping_) return;
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void SyncWorker::stop() {
  {
    // The lock ends with this block, before the join, because run() needs the mutex to leave its
    // loop.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  client_.cancel();
  if (thread_.joinable()) thread_.join();
}

SyncOutcome SyncWorker::syncNow() {
  std::unique_lock lock(mutex_);
  if (!running_ || stopping_) return failure(503, "The server is shutting down.");
  // If a push is under way for request 4, this caller gets ticket 5. That push ends with served_
  // at 4, so the caller keeps waiting and run() starts another, which sees changes queued before
  // the call.
  const std::uint64_t ticket = ++requested_;
  wake_.notify_all();
  wake_.wait(lock, [&] { return served_ >= ticket || stopping_; });
  if (served_ < ticket) return failure(503, "The server is shutting down.");
  return last_;
}

void SyncWorker::run() {
  // A server that starts with changes waiting sends them soon.
  std::int64_t dueAt = steadyMs();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const std::int64_t wait = std::max<std::int64_t>(0, dueAt - steadyMs());
    wake_.wait_for(
        lock, std::min<std::chrono::milliseconds>(std::chrono::milliseconds(wait), kSettingsCheck),
        [&] { return stopping_ || requested_ > served_; });
    if (stopping_) break;
    const bool asked = requested_ > served_;
    // The wait is cut to kSettingsCheck at most, so waking before the due time is normal.
    if (!asked && steadyMs() < dueAt) continue;
    // Taken before unlocking: requests that arrive during the push stay above this number and get
    // a push of their own.
    const std::uint64_t serving = requested_;
    // push() locks the same non-recursive mutex between batches, and syncNow() and stop() need it
    // too.
    lock.unlock();

    SyncOutcome outcome;
    bool scheduledOn = true;
    // An asked-for push skips this test, since the caller should get push()'s own message about
    // what is missing.
    if (!asked) {
      try {
        const auto settings =
            context_.db.read([](soci::session& sql) { return loadSettings(sql); });
        scheduledOn = settings && settings->cloudSyncEnabled && settings->cloudApiUrl &&
                      settings->cloudSyncKeySealed;
      } catch (const std::exception& error) {
        std::cerr << "cloud sync: reading the settings failed: " << error.what() << std::endl;
        scheduledOn = false;
      }
    }
    if (asked || scheduledOn) outcome = push();

    lock.lock();
    if (asked || scheduledOn) {
      served_ = serving;
      last_ = outcome;
      dueAt = nextDueAfter(outcome);
      wake_.notify_all();
    } else {
      // With sync off or the settings unreadable, look again in 30 s, leaving last_ and the
      // failure count alone.
      dueAt = steadyMs() + std::chrono::milliseconds(kSettingsCheck).count();
    }
  }
  wake_.notify_all();
}

std::int64_t SyncWorker::nextDueAfter(const SyncOutcome& outcome) {
  int intervalMinutes = 120;
  try {
    const auto settings = context_.db.read([](soci::session& sql) { return loadSettings(sql); });
    if (settings) intervalMinutes = settings->syncIntervalMinutes;
  } catch (const std::exception&) {
  }
  const std::int64_t intervalMs = std::int64_t{intervalMinutes} * 60 * 1000;
  if (outcome.ok) {
    failures_ = 0;
    return steadyMs() + intervalMs;
  }
  // Back off while the cloud stays out of reach: 15 s, 30 s, 1 min, ... up to the interval.
  const int doublings = std::min(failures_, 16);
  ++failures_;
  // The first failure waits 15 s and the third 60 s. At a 120-minute interval the tenth would wait
  // 128 minutes, so the interval applies from there on. Capping the shift at 16 keeps the product
  // well within 64 bits.
  return steadyMs() + std::min(intervalMs, kFirstRetryMs << doublings);
}

SyncOutcome SyncWorker::push() {
  try {
    Database& db = context_.db;
    const auto settings = db.read([](soci::session& sql) { return loadSettings(sql); });
    if (!settings || !settings->cloudApiUrl) {
      return failure(400, "Cloud sync isn't configured for this install.");
    }
    if (!settings->cloudSyncKeySealed) {
      return failure(400, "No sync key is set for this install. Enter the shop's sync key first.");
    }
    std::string problem;
    const auto address = parseCloudAddress(*settings->cloudApiUrl, problem);
    if (!address) return failure(400, problem);
    const auto syncKey = SyncKeyBox(db).open(*settings->cloudSyncKeySealed);
    if (!syncKey) {
      return failure(400, "The saved sync key can't be read on this install. Enter it again.");
    }

    const std::int64_t startedMs = context_.clock.nowMs();
    // Fixing the end of the range lets the loop finish even while new changes keep being queued.
    const std::int64_t upTo = db.read([](soci::session& sql) { return lastQueuedSeq(sql); });
    while (true) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return failure(503, "The server is shutting down.");
      }
      const OutboxBatch batch = db.read([&](soci::session& sql) {
        return nextBatch(sql, upTo, kMaxChangesPerPush, kMaxBodyBytes);
      });
      if (batch.ids.empty()) break;
      const PushAnswer answer = client_.push(*address, *syncKey, batch.body);
      if (answer.kind != PushAnswer::Kind::Applied) return failure(502, answer.message);
      // Only what the cloud says it holds counts as sent.
      std::vector<std::string> sent;
      for (const std::string& id : answer.applied) {
        if (std::find(batch.ids.begin(), batch.ids.end(), id) != batch.ids.end()) {
          sent.push_back(id);
        }
      }
      const std::int64_t nowMs = context_.clock.nowMs();
      const std::size_t marked =
          db.write([&](soci::session& sql) { return markSent(sql, sent, nowMs); });
      // Without this exit the same batch would be read and sent for ever. A partly accepted batch
      // goes on, and the next read picks up the rest.
      if (marked == 0) {
        return failure(502, "The cloud service didn't take the changes it was sent.");
      }
    }
    db.write([&](soci::session& sql) {
      if (anyPending(sql, upTo)) return;
      // The start time is saved rather than the end, as changes queued during the push may not
      // have been sent.
      saveLastSyncedAt(sql, isoLocal(startedMs));
      forgetSentBefore(sql, startedMs - kKeepSentMs);
    });
    return {true, 200, {}};
  } catch (const std::exception& error) {
    std::cerr << "cloud sync failed: " << error.what() << std::endl;
    return failure(500, "Cloud sync failed on this server.");
  }
}

}  // namespace orvanta::server
