/*
 * Carries out the transfers behind each kind of state stream. File streams call fwrite or fread.
 * Memory streams copy between the value and a buffer, or only advance the position when writing
 * without a buffer. The dry reader only advances through its buffer and checks the registered
 * S-DSP block. The constructors build on one another: reader from writer, dry reader from reader.
 * Once failed is set, every transfer returns at once.
 */
#include "common/state_stream.h"

#include <cstring>

namespace {
const void* g_dsp_engine_block = nullptr;
}

void state_stream_register_dsp_block(const void* block) { g_dsp_engine_block = block; }

void state_stream_file_transfer(StateStream* s, void* p, size_t size) {
  if (s->failed) return;
  size_t n = s->direction ? fwrite(p, 1, size, s->file) : fread(p, 1, size, s->file);
  if (n != size) s->failed = 1;
}

void state_stream_memory_transfer(StateStream* s, void* p, size_t size) {
  if (s->failed) return;
  // Wraps only if size pushes position past 2^64, which the next line turns into a failure.
  uint64_t end = s->position + size;
  if (end < s->position) { s->failed = 1; return; }
  // A writer with no buffer only counts, so capacity limits nothing there.
  if (s->buffer && end > s->capacity) { s->failed = 1; return; }
  if (!s->direction && !s->buffer) { s->failed = 1; return; }
  if (size) {
    if (!s->direction)
      memcpy(p, s->buffer + s->position, size);
    else if (s->buffer)
      memcpy(s->buffer + s->position, p, size);
  }
  // Records where the watched field starts in the stream when exactly that address and length pass
  // through.
  if (s->watch_result && p == s->watch_address && size == s->watch_length) *s->watch_result = s->position;
  s->position = end;
}

bool state_stream_memory_peek(StateStream* s, uint64_t distance, void* dst, size_t size) {
  if (s->direction || s->failed || !s->buffer) return false;
  if (s->position > s->capacity) return false;
  uint64_t left = s->capacity - s->position;
  if (distance > left || size > left - distance) return false;
  memcpy(dst, s->buffer + s->position + distance, size);
  return true;
}

void state_stream_dry_transfer(StateStream* s, void* p, size_t size) {
  if (s->failed) return;
  // Written as capacity minus position so the check cannot overflow.
  if (s->position > s->capacity || s->capacity - s->position < size) { s->failed = 1; return; }
  // The target is never written; only the registered engine block's bytes are range-checked, with
  // eight values 44 bytes apart that must each be 0, 4 or 8.
  if (size == kDspEngineBlockSize && p && p == g_dsp_engine_block) {
    uint8_t blk[kDspEngineBlockSize];
    memcpy(blk, s->buffer + s->position, size);
    bool ok = blk[128] < 32 && blk[230] < 8;
    for (int v = 0; v < 8 && ok; v++) {
      uint8_t pos = blk[255 + 44 * v];
      ok = pos == 0 || pos == 4 || pos == 8;
    }
    if (!ok) { s->failed = 1; return; }
  }
  s->position += size;
}

void state_stream_fail(StateStream* s) { s->failed = 1; }

StateStream state_stream_file(FILE* f, bool write) {
  StateStream s{};
  s.transfer = state_stream_file_transfer;
  s.kind = kStateStreamFile;
  s.direction = write ? 1 : 0;
  s.file = f;
  return s;
}

StateStream state_stream_memory_writer(uint8_t* buffer, uint64_t capacity) {
  StateStream s{};
  s.transfer = state_stream_memory_transfer;
  s.peek = state_stream_memory_peek;
  s.kind = kStateStreamMemory;
  s.direction = 1;
  s.buffer = buffer;
  s.capacity = capacity;
  return s;
}

// The null buffer skips the capacity check, so position ends as the total of all transfer sizes.
StateStream state_stream_counter() { return state_stream_memory_writer(nullptr, 0); }

StateStream state_stream_memory_reader(const uint8_t* buffer, uint64_t size) {
  StateStream s = state_stream_memory_writer(const_cast<uint8_t*>(buffer), size);
  s.direction = 0;
  return s;
}

StateStream state_stream_dry_reader(const uint8_t* buffer, uint64_t size) {
  StateStream s = state_stream_memory_reader(buffer, size);
  s.transfer = state_stream_dry_transfer;
  s.kind = kStateStreamDry;
  return s;
}
