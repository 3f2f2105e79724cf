/*
 * Copies a stream of {length, address, bytes} blocks from the cartridge image straight into the
 * APU's sound RAM while holding the emulator lock, and every return path releases that lock.
 * Queued port events are drained first. When the boot program is not mapped and wait_ready is set,
 * the code waits for the boot program's ready handshake. The queue is then cleared and the S-DSP
 * brought level before RAM changes. The terminating block either hands the SPC700 its entry
 * address directly (boot program mapped) or goes through the boot program's execute handshake, and
 * the sound budget restarts last.
 */
#include "console/audio/spc_upload.h"

#include <cstdio>

#include "common/emulator_lock.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/spc700.h"

namespace {

// Releases the lock before reporting, so callers inside the locked region can return its result
// directly.
bool fail(const char* message) {
  emulator_unlock();
  fprintf(stderr, "%s\n", message);
  return false;
}

bool bad_stream(uint32_t addr24) {
  emulator_unlock();
  fprintf(stderr, "[apu] bad SPC upload stream at %02X:%04X\n", addr24 >> 16, addr24 & 0xFFFF);
  return false;
}

inline uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

bool apu_upload_stream(ApuState* apu, double* sound_budget, const uint8_t* stream, size_t available,
                       uint32_t stream_addr24, bool wait_ready) {
  emulator_lock();
  // Read once, before the drain, and used both for the ready wait and for the terminator branch.
  const bool ipl_mapped = apu->ipl_mapped != 0;
  if (!apu_drain_port_queue(apu, kSpcUploadDrainBound))
    return fail("[apu] queued port events did not reach upload boundary");
  const uint8_t port1 = apu->cpu_to_apu[1];
  if (!ipl_mapped && wait_ready && !apu_wait_ipl_ready(apu, 1, port1, kSpcUploadHandshakeBound)) {
    const uint8_t* r = apu->ram;
    fprintf(stderr,
            "[apu] SPC transfer-ready timeout pc=%04x stopped=%d in=%02x%02x out=%02x%02x edge=%02x%02x "
            "buf=%02x%02x\n",
            apu->processor ? apu->processor->pc : 0, apu->processor ? apu->processor->halted : 0,
            apu->cpu_to_apu[0], apu->cpu_to_apu[1], apu->apu_to_cpu[0], apu->apu_to_cpu[1], r[0], r[1], r[4], r[5]);
    emulator_unlock();
    return false;
  }
  apu_clear_port_queue(apu);

  // The S-DSP runs lazily; bring it level before its memory changes under it.
  apu_dsp_sync(apu);
  size_t at = 0;
  uint32_t blocks = 0;
  // Each header check tests available < 4 first, which keeps available - 4 from wrapping as
  // size_t; with available 2 it would otherwise become a huge bound.
  for (;;) {
    // The game image ends where it ends: a header or a block that would run past it is refused
    // instead of read.
    if (available < 4 || at > available - 4) return bad_stream(stream_addr24);
    uint16_t length = le16(stream + at);
    uint16_t address = le16(stream + at + 2);
    at += 4;
    if (length == 0) {
      if (ipl_mapped) {
        apu->port_seen[1] = port1;
        if (g_apu_hooks.spc_read) g_apu_hooks.spc_read(1, port1);
        for (int p = 0; p < 4; p++) apu->cpu_to_apu[p] = apu->apu_to_cpu[p] = 0;
        apu->ipl_mapped = 0;
        if (sound_budget) *sound_budget = 0;
        apu->cycles_left = 0;
        if (address && apu->processor) {
          SpcCore* spc = apu->processor;
          spc->a = spc->x = spc->y = 0;
          if (spc->sp == 0) spc->sp = 0xEF;
          spc->pc = address;
        }
      } else if (!apu_ipl_execute(apu, address, kSpcUploadHandshakeBound)) {
        return fail("[apu] SPC transfer terminator timed out");
      }
      break;
    }
    if (length > available - at) return bad_stream(stream_addr24);
    // The address wraps within 64 KiB: a 4-byte block at $FFFE fills $FFFE, $FFFF, $0000 and
    // $0001.
    for (uint32_t i = 0; i < length; i++) apu->ram[(uint16_t)(address + i)] = stream[at + i];
    at += length;
    if (++blocks > kSpcUploadMaxBlocks) return bad_stream(stream_addr24);
  }
  apu_budget_restart();
  emulator_unlock();
  return true;
}
