/*
 * Runs the game's sound-program upload and keeps an optional log of the DMA transfers hand-written
 * code starts. The upload hands off to the entry-point record's handshake routine when the native
 * engine has one. Otherwise it reads a 24-bit source from three byte tables indexed by X and has
 * the sound glue upload it directly, with the native registers synced into g_cpu around the call.
 * The DMA log opens on its first call from VORTLE_DMALOG and writes one line per enabled channel
 * for each transfer not seen before.
 */
#include "port/native/native_upload.h"

#include <cstdio>

#include "common/env.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "port/native/native_layer.h"
#include "port/native/native_runner.h"
#include "runtime/apu_glue.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/watchdog.h"

namespace {

void direct_upload(uint32_t source) {
  // $2140 is APU port 0; its $FF write, the DP pointer and the $1978 clear are in place before the
  // sound glue reads the state.
  bus_write8(&g_cpu, 0x00, 0x2140, 0xFF);
  native_store_dp_pointer24(source);
  bus_write8(&g_cpu, 0x00, 0x1978, 0x00);
  // Registers go to g_cpu before the glue call and come back after it, so native code sees any
  // change the glue makes.
  native_regs_store(&g_cpu, 0);
  apu_direct_upload_game(&g_cpu);  // a failure is reported there; the routine returns as usual
  native_regs_load(&g_cpu);
}

// ---- DMA log ----

// A transfer's identity: destination, B-bus target, 17-bit size and 24-bit source, 65 bits in all.
struct DmaKey {
  // Example: a 65536-byte transfer from $8A8000 packs to 0x10000 << 24 | 0x8A8000; only 41 of the
  // 64 bits are used.
  uint64_t size_source;   // size << 24 | source
  uint32_t dest_target;   // destination << 8 | BBAD
};
// Once the table is full, new keys are no longer stored, so their transfers are logged again each
// time they recur.
constexpr int kDmaKeyCap = 4096;

FILE* g_log = nullptr;
bool g_log_checked = false;
DmaKey g_keys[kDmaKeyCap];
int g_key_count = 0;

bool key_known(const DmaKey& k) {
  for (int i = 0; i < g_key_count; i++)
    if (g_keys[i].size_source == k.size_source && g_keys[i].dest_target == k.dest_target) return true;
  return false;
}

uint16_t destination_of(const PpuState* ppu, uint8_t bbad) {
  // The PPU's current address for the B-bus target: $18/$19 VRAM data, $22 CGRAM, $04 OAM (high
  // bit above the low address), $80 the WRAM port shadow; any other target logs 0.
  switch (bbad) {
    case 0x18:
    case 0x19: return ppu->vram_addr;
    case 0x22: return ppu->cg_addr;
    case 0x04: return (uint16_t)(ppu->oam_high << 8 | ppu->oam_addr);
    case 0x80: return (uint16_t)native_wram_port_shadow;
    default: return 0;
  }
}

}  // namespace

uint32_t native_82_8593_body() {
  const NativeEntryPoints* points = native_entry_points();
  if (EngineMode && points->spc_upload_ipl) return points->spc_upload_ipl();
  // The recompiled engine, and the native engine before its handshake routine has landed.
  const uint8_t i = (uint8_t)NativeRegs.X;
  // X's low byte indexes three parallel tables holding the source's low, middle and bank bytes.
  const uint8_t lo = bus_read8(&g_cpu, 0x82, (uint16_t)(0x857E + i));
  const uint8_t mid = bus_read8(&g_cpu, 0x82, (uint16_t)(0x8585 + i));
  const uint8_t bank = bus_read8(&g_cpu, 0x82, (uint16_t)(0x858C + i));
  direct_upload((uint32_t)bank << 16 | (uint32_t)mid << 8 | lo);
  // Drops the three bytes the JSL pushed without reading them; the bank byte becomes the routine's
  // result.
  NativeRegs.S = (uint16_t)(NativeRegs.S + 3);
  return bank;
}

void native_spc_upload_from(uint32_t source24) { direct_upload(source24 & 0xFFFFFF); }

void native_dma_log(uint8_t mdmaen) {
  if (!g_log_checked) {
    // Checked once: with the variable unset or empty, or the file not opened, logging stays off
    // until the test reset.
    g_log_checked = true;
    const char* path = env_get("VORTLE_DMALOG");
    if (path && path[0]) {
      g_log = std::fopen(path, "w");
      if (g_log)
        std::fputs("# src size bbad dmap dest bgmode bgTileAdr bgsc0 bgsc1 bgsc2 bgsc3 obsel mode\n", g_log);
    }
  }
  SnesConsole* con = bus_console();
  if (!g_log || !con || !con->ppu) return;
  const PpuState* ppu = con->ppu;
  for (int n = 0; n < 8; n++) {
    if (!(mdmaen >> n & 1)) continue;
    // Channel n's registers sit at $43n0: DMAP, BBAD, the 24-bit source at +2 to +4, the size at
    // +5/+6.
    const uint16_t base = (uint16_t)(0x4300 + 16 * n);
    const uint8_t dmap = bus_read8(&g_cpu, 0, base);
    const uint8_t bbad = bus_read8(&g_cpu, 0, (uint16_t)(base + 1));
    const uint32_t source = bus_read8(&g_cpu, 0, (uint16_t)(base + 2)) |
                            (uint32_t)bus_read8(&g_cpu, 0, (uint16_t)(base + 3)) << 8 |
                            (uint32_t)bus_read8(&g_cpu, 0, (uint16_t)(base + 4)) << 16;
    uint32_t size = bus_read8(&g_cpu, 0, (uint16_t)(base + 5)) | (uint32_t)bus_read8(&g_cpu, 0, (uint16_t)(base + 6)) << 8;
    // A size register of 0 stands for 65536 bytes, which is why the key keeps 17 bits of size.
    if (size == 0) size = 0x10000;
    const uint16_t dest = destination_of(ppu, bbad);
    const DmaKey key{(uint64_t)size << 24 | source, (uint32_t)dest << 8 | bbad};
    if (key_known(key)) continue;
    if (g_key_count < kDmaKeyCap) g_keys[g_key_count++] = key;
    std::fprintf(g_log, "%06X %05X %02X %02X %04X %02X %04X %02X %02X %02X %02X %02X %02X\n", source, size, bbad, dmap,
                 dest, ppu->r.bgmode, ppu->r.bgnba, ppu->r.bgsc[0], ppu->r.bgsc[1], ppu->r.bgsc[2], ppu->r.bgsc[3],
                 ppu->r.obsel, g_ram[0x0076]);
    std::fflush(g_log);
  }
}

void native_dma_log_reset_for_tests() {
  if (g_log) std::fclose(g_log);
  g_log = nullptr;
  g_log_checked = false;
  g_key_count = 0;
}
