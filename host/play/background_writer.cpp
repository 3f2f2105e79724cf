/*
 * Runs one file-writing job at a time on a thread started on first use and detached. start queues
 * a job and its bytes under a mutex; the thread takes both, runs the job unlocked and puts the
 * result and the bytes back as the outcome. take collects that outcome once and clears the
 * finished flag, which must happen before start accepts another job. PlayFileWriter polls this on
 * each loop pass and decides when the next write is due.
 */
#include "host/play/background_writer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct BackgroundWriter::State {
  std::mutex lock;
  std::condition_variable wake, done;
  bool thread_started = false;
  // queued: handed over but not picked up; running: job under way; finished: outcome waiting for
  // take.
  bool queued = false, running = false, finished = false;
  Job job;
  Outcome outcome;

  void run() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      wake.wait(hold, [this] { return queued; });
      queued = false;
      running = true;
      Job work = std::move(job);
      std::vector<uint8_t> bytes = std::move(outcome.bytes);
      // The lock is released during the job, so start, busy and take never wait for the disk.
      hold.unlock();
      std::string error;
      bool ok = work(bytes, &error);
      hold.lock();
      outcome.ok = ok;
      outcome.error = std::move(error);
      outcome.bytes = std::move(bytes);
      running = false;
      finished = true;
      done.notify_all();
    }
  }
};

// Never freed: the thread waits on the state for the life of the process, past static destructors.
BackgroundWriter::BackgroundWriter() : state_(new State) {}

bool BackgroundWriter::start(std::vector<uint8_t> bytes, Job job) {
  std::lock_guard<std::mutex> hold(state_->lock);
  // Refused until the previous outcome has been taken, so no outcome is overwritten.
  if (state_->queued || state_->running || state_->finished) return false;
  if (!state_->thread_started) {
    try {
      std::thread([s = state_] { s->run(); }).detach();
    } catch (...) {
      return false;
    }
    state_->thread_started = true;
  }
  state_->job = std::move(job);
  state_->outcome = Outcome{};
  state_->outcome.bytes = std::move(bytes);
  state_->queued = true;
  state_->wake.notify_one();
  return true;
}

bool BackgroundWriter::busy() {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->queued || state_->running || state_->finished;
}

bool BackgroundWriter::take(Outcome* out) {
  std::lock_guard<std::mutex> hold(state_->lock);
  if (!state_->finished) return false;
  state_->finished = false;
  *out = std::move(state_->outcome);
  state_->outcome = Outcome{};
  return true;
}

void BackgroundWriter::wait() {
  std::unique_lock<std::mutex> hold(state_->lock);
  // Ignores finished, so it can return with an outcome still to take.
  state_->done.wait(hold, [this] { return !state_->queued && !state_->running; });
}

PlayFileWriter::PlayFileWriter(OutcomeFn on_outcome) : writer_(new BackgroundWriter), on_outcome_(on_outcome) {}

bool PlayFileWriter::take(bool* ok) {
  BackgroundWriter::Outcome done;
  if (!writer_->take(&done)) return false;
  *ok = done.ok;
  on_outcome_(done);
  return true;
}

PlayFileWriter::Look PlayFileWriter::look(double now, bool held) {
  bool ok = true;
  if (take(&ok)) {
    failing_ = !ok;
    last_ = now;  // the interval runs from the end of the last write
    return ok ? kWriteEnded : kWriteFailed;
  }
  if (held || writer_->busy()) return kWait;
  // One second after a success, thirty after a failure: a look at 10.5 after an ending seen at
  // 10.0 waits.
  if (now - last_ < (failing_ ? 30.0 : 1.0)) return kWait;
  last_ = now;
  return kDue;
}
