// The one serialiser every component's state operation takes. The same component routine
// serves a save, a load, a size measurement and a dry validation pass; only the kind of
// stream differs. A failed transfer marks the stream failed and every later one does nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct StateStream;
using StateTransferFn = void (*)(StateStream* s, void* p, size_t size);
using StatePeekFn = bool (*)(StateStream* s, uint64_t distance, void* dst, size_t size);

enum StateStreamKind : uint8_t { kStateStreamFile = 0, kStateStreamMemory = 1, kStateStreamDry = 2 };

struct StateStream {
  StateTransferFn transfer;
  StatePeekFn peek;  // null on kinds that cannot look ahead
  uint8_t kind;
  uint8_t direction;  // 1 write, 0 read
  uint8_t failed;
  FILE* file;
  uint8_t* buffer;  // may be null: a memory writer without a buffer only counts
  uint64_t capacity;
  uint64_t position;
  const void* watch_address;
  uint64_t watch_length;
  uint64_t* watch_result;
};

// Size of the S-DSP engine block the dry-run reader examines, and where it lives.
constexpr size_t kDspEngineBlockSize = 588;
// The S-DSP registers the address of its engine block so the dry-run reader can recognise it.
void state_stream_register_dsp_block(const void* block);

void state_stream_file_transfer(StateStream* s, void* p, size_t size);
void state_stream_memory_transfer(StateStream* s, void* p, size_t size);
bool state_stream_memory_peek(StateStream* s, uint64_t distance, void* dst, size_t size);
void state_stream_dry_transfer(StateStream* s, void* p, size_t size);
void state_stream_fail(StateStream* s);

StateStream state_stream_file(FILE* f, bool write);
StateStream state_stream_memory_writer(uint8_t* buffer, uint64_t capacity);  // buffer null: counting
StateStream state_stream_counter();
StateStream state_stream_memory_reader(const uint8_t* buffer, uint64_t size);
StateStream state_stream_dry_reader(const uint8_t* buffer, uint64_t size);

inline bool state_stream_writing(const StateStream* s) { return s->direction == 1; }
inline bool state_stream_reading(const StateStream* s) { return s->direction == 0; }

// Convenience: transfer one plain value or array in place (little-endian host layout).
template <typename T>
inline void state_io(StateStream* s, T& value) {
  s->transfer(s, &value, sizeof(T));
}
inline void state_io_bytes(StateStream* s, void* p, size_t size) { s->transfer(s, p, size); }
