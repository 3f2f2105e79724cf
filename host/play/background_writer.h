// A file written on a thread of its own: the caller hands over a copy of the bytes and the job that
// writes them (the same crash-safe writer as ever) and picks up the outcome later, so slow storage
// never holds up the caller's frame. One write at a time; a caller that must have its bytes on the
// disk now (the exit, the fatal path) waits for the write under way and then writes itself.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BackgroundWriter {
 public:
  // Writes BYTES; true, or false with the reason in *ERROR. Runs on the writer's thread.
  using Job = std::function<bool(const std::vector<uint8_t>& bytes, std::string* error)>;
  struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> bytes;  // what the job was given
  };
  BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Starts JOB on BYTES; false (nothing started) while a write is under way or its outcome waits.
  bool start(std::vector<uint8_t> bytes, Job job);
  // A write under way, or a finished one whose outcome was not taken yet.
  bool busy();
  // The outcome of a finished write, once; false while there is none.
  bool take(Outcome* out);
  // Waits until no write is under way (a finished write's outcome stays to be taken).
  void wait();

 private:
  struct State;
  State* state_;  // lives as long as the process: the thread may still wait on it at exit
};

// A file written during play on a writer of its own, on one schedule: a new write starts no sooner
// than a second of the main loop's clock after the last one was seen to end, half a minute after a
// failure (so that a disk that stays full is reported a few times, not every second). The battery
// file and the records file both keep to it.
class PlayFileWriter {
 public:
  // Takes the outcome of each finished write, on the caller's thread.
  using OutcomeFn = void (*)(const BackgroundWriter::Outcome& outcome);
  explicit PlayFileWriter(OutcomeFn on_outcome);
  PlayFileWriter(const PlayFileWriter&) = delete;
  PlayFileWriter& operator=(const PlayFileWriter&) = delete;

  BackgroundWriter& writer() { return *writer_; }
  // A finished write's outcome, handed to on_outcome; true when there was one, with its result in
  // *OK. The schedule is left as it is (the exit's write and the start-up take outcomes this way).
  bool take(bool* ok);
  // What a look of the main loop finds.
  enum Look {
    kWriteEnded,   // a write was seen to end well: the interval runs from now
    kWriteFailed,  // a write was seen to fail: the half-minute runs from now
    kWait,         // a write under way, writing held (HELD), or the interval not over
    kDue,          // a new write may start now: the interval runs again from now
  };
  // One look at NOW (the main loop's clock, in seconds).
  Look look(double now, bool held = false);
  // A start-up: the next look may start a write at once.
  void restart() { last_ = -1e9; }

 private:
  BackgroundWriter* writer_;  // never freed: its thread may outlive the statics
  OutcomeFn on_outcome_;
  double last_ = -1e9;
  bool failing_ = false;
};
