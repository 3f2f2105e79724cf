// The interpreter bridge's state in a save state: the bus hooks' counters and read cache, the
// sound unit's backlog and the scheduler's resume address, waiting flag and deadline, as one
// fixed 584-byte little-endian block. States are taken between frames, when no run is active,
// so nothing of a run in progress travels.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kInterpBridgeChunkSize = 584;
constexpr uint32_t kInterpBridgeMagic = 0x49425253u;  // "SRBI"

struct InterpBridgeChunk {
  uint8_t bytes[kInterpBridgeChunkSize];
};

size_t interp_bridge_size();
void interp_bridge_save(InterpBridgeChunk* chunk);
bool interp_bridge_verify(const InterpBridgeChunk* chunk, size_t size);
void interp_bridge_load(const InterpBridgeChunk* chunk);
