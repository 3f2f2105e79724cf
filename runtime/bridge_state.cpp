/*
 * Serialises the interpreter bridge state to and from a fixed little-endian byte block.
 * interp_bridge_save copies the bus counters and read cache from g_interp_bus, and the sched_
 * scheduler fields, into fixed offsets. interp_bridge_verify range-checks a block without touching
 * any state. interp_bridge_load writes the fields back but checks only the magic word, so the
 * range checks apply only when a caller runs verify first.
 */
#include "runtime/bridge_state.h"

#include <cstring>

#include "runtime/interp_bus.h"
#include "runtime/scheduler.h"
#include "runtime/wait_loops.h"

namespace {
// The magic sits at 0 and bytes 4-7 stay zero. Read-cache rows start at 72, eight bytes each: the
// address in 0-3, the value in 4, the valid flag in 5 and zeros in 6-7.
constexpr size_t kOffPending = 8, kOffWrites = 16, kOffVolatile = 24, kOffChanges = 32, kOffAccessSum = 40,
                 kOffAccessCount = 48, kOffAccessActive = 52, kOffResume = 56, kOffWaiting = 60, kOffDeadline = 64,
                 kOffCache = 72;

// Encoding byte by byte keeps the layout independent of host byte order; put32 of 0x00123456
// writes 56 34 12 00.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= (uint32_t)p[i] << (8 * i);
  return v;
}
uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= (uint64_t)p[i] << (8 * i);
  return v;
}
}  // namespace

size_t interp_bridge_size() { return kInterpBridgeChunkSize; }

void interp_bridge_save(InterpBridgeChunk* chunk) {
  if (!chunk) return;
  uint8_t* b = chunk->bytes;
  // Zeroing first keeps the unused bytes at zero, so equal states give equal blocks.
  std::memset(b, 0, kInterpBridgeChunkSize);
  const InterpBusState& bus = g_interp_bus;
  put32(b, kInterpBridgeMagic);
  put64(b + kOffPending, bus.apu_pending_cycles);
  put64(b + kOffWrites, bus.bus_write_count);
  put64(b + kOffVolatile, bus.volatile_read_count);
  put64(b + kOffChanges, bus.read_change_count);
  put64(b + kOffAccessSum, bus.access_sum);
  put32(b + kOffAccessCount, bus.access_count);
  put32(b + kOffAccessActive, bus.access_armed ? 1 : 0);
  put32(b + kOffResume, sched_resume_pc & 0xFFFFFF);
  put32(b + kOffWaiting, sched_waiting ? 1 : 0);
  put64(b + kOffDeadline, sched_deadline);
  for (int i = 0; i < kReadCacheRows; ++i) {
    uint8_t* row = b + kOffCache + 8 * i;
    put32(row, bus.read_cache[i].address & 0xFFFFFF);
    row[4] = bus.read_cache[i].value;
    row[5] = bus.read_cache[i].valid ? 1 : 0;
  }
}

bool interp_bridge_verify(const InterpBridgeChunk* chunk, size_t size) {
  if (!chunk || size != kInterpBridgeChunkSize) return false;
  const uint8_t* b = chunk->bytes;
  if (get32(b) != kInterpBridgeMagic) return false;
  // Each check mirrors a bound that save produces: flags are 0 or 1, the access count fits 16
  // bits, addresses fit 24 bits and pending cycles fit 32 bits. Only a row flagged valid has its
  // address checked.
  if (get64(b + kOffPending) > 0xFFFFFFFFull) return false;
  if (get32(b + kOffAccessCount) > 65535) return false;
  if (get32(b + kOffAccessActive) > 1) return false;
  if (get32(b + kOffResume) > 0xFFFFFF) return false;
  if (get32(b + kOffWaiting) > 1) return false;
  for (int i = 0; i < kReadCacheRows; ++i) {
    const uint8_t* row = b + kOffCache + 8 * i;
    if (row[5] > 1) return false;
    if (row[5] == 1 && get32(row) > 0xFFFFFF) return false;
  }
  return true;
}

void interp_bridge_load(const InterpBridgeChunk* chunk) {
  if (!chunk) return;
  const uint8_t* b = chunk->bytes;
  if (get32(b) != kInterpBridgeMagic) return;
  InterpBusState& bus = g_interp_bus;
  bus.apu_pending_cycles = get64(b + kOffPending);
  bus.bus_write_count = get64(b + kOffWrites);
  bus.volatile_read_count = get64(b + kOffVolatile);
  bus.read_change_count = get64(b + kOffChanges);
  bus.access_sum = get64(b + kOffAccessSum);
  bus.access_count = get32(b + kOffAccessCount);
  bus.access_armed = get32(b + kOffAccessActive);
  uint32_t resume = get32(b + kOffResume);
  // A changed resume address is recorded through resume_record_add before sched_resume_pc takes
  // the saved value; an unchanged one adds no record.
  if (resume != sched_resume_pc) {
    resume_record_add(sched_resume_pc, resume, 0, kResumeRollback, kResumeRestore);
    sched_resume_pc = resume;
  }
  sched_waiting = (int)get32(b + kOffWaiting);
  sched_deadline = get64(b + kOffDeadline);
  for (int i = 0; i < kReadCacheRows; ++i) {
    const uint8_t* row = b + kOffCache + 8 * i;
    bus.read_cache[i].address = get32(row);
    bus.read_cache[i].value = row[4];
    bus.read_cache[i].valid = row[5];
  }
}
