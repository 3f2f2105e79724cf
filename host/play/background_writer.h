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
