// The sound program upload through the SPC700 boot program's port handshake, byte by byte as
// the game does it. A program is blocks of (length, destination, bytes); a block of length 0
// ends it, its destination being where the sound unit starts the program.
#include "common/diag.h"
#include "game/native/native_access.h"
#include "game/native/frame/kernel.h"
#include "game/native/native_helpers.h"
#include "native_routine_decls.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"

namespace {
using namespace native_access;
// [$00],Y: the program pointer plus Y over 24 bits.
inline uint8_t program_byte() {
  const uint32_t base = (uint32_t)dpb(0x02) << 16 | (uint16_t)(dpb(0x00) | dpb(0x01) << 8);
  return native_read8((base + NativeRegs.Y) & 0xFFFFFF);
}
inline uint16_t program_word() {
  const uint8_t lo = program_byte();
  NativeRegs.Y = (uint16_t)(NativeRegs.Y + 1);
  const uint8_t hi = program_byte();
  NativeRegs.Y = (uint16_t)(NativeRegs.Y + 1);
  return (uint16_t)(hi << 8 | lo);
}

bool port01_is(uint16_t want) {
  const uint8_t lo = native_read8(0x002140);
  const uint8_t hi = native_read8(0x002141);
  return (uint16_t)(hi << 8 | lo) == want;
}
bool port0_is(uint16_t want) { return native_read8(0x002140) == (uint8_t)want; }

// The game's 16-bit STA $2140: index to APUIO0, byte to APUIO1. The byte lands first: the boot
// program reads APUIO1 as soon as it sees its index in APUIO0, and the byte must stand by then.
void send_index_and_byte(uint8_t index, uint8_t byte) {
  native_write8(0x002141, byte);
  native_write8(0x002140, index);
}

DiagCap g_wait_cap{};
constexpr uint32_t kTransfer = 0x8285AA;  // the game's handshake code
}  // namespace

bool native_sound_wait(uint32_t site24, const char* what, bool (*ready)(uint16_t), uint16_t want) {
  const uint64_t start = g_cpu.master_clock;
  for (;;) {
    if (ready(want)) return true;
    // The loop's compare and branch.
    g_cpu.master_clock += 5 * 8;
    if (g_cpu.master_clock - start >= kSoundWaitLimit) {
      diag_capped(&g_wait_cap, "[native]", "sound unit wait in $%06X (%s) gave up after two emulated seconds", site24, what);
      return false;
    }
  }
}

void native_spc_ipl_transfer() {
  NativeRegisterFile& r = NativeRegs;
  native_write8(db_addr(0x1978), 0);
  native_push8(r.DB);
  lda_imm(0);
  r.DB = 0;
  native_push8(native_pack_p());
  native_rep(0x30);
  r.Y = 0;
  bool ok = native_sound_wait(kTransfer, "boot program ready", port01_is, 0xBBAA);
  native_sep(0x20);
  uint8_t handshake = 0xCC;
  while (ok) {
    native_push8(handshake);
    native_rep(0x20);
    r.X = program_word();
    const uint16_t length = r.X;
    r.A = program_word();
    native_write16(0x002142, r.A);
    native_sep(0x20);
    const uint8_t more = length ? 1 : 0;
    lda_imm(more);
    native_write8(0x002141, more);
    r.fv = more == 1;  // ADC #$7F overflows exactly for 1: the block-follows decision
    handshake = native_pull8();
    lda_imm(handshake);
    native_write8(0x002140, handshake);
    ok = native_sound_wait(kTransfer, "block handshake echo", port0_is, handshake);
    if (!ok || !length) break;
    // The block's bytes: the first with index 0 and no wait, each further one after the echo of
    // the previous index.
    uint8_t index = 0;
    uint8_t byte = program_byte();
    r.Y = (uint16_t)(r.Y + 1);
    send_index_and_byte(index, byte);
    for (uint16_t left = (uint16_t)(length - 1); left && ok; left--) {
      byte = program_byte();
      r.Y = (uint16_t)(r.Y + 1);
      if (r.Y == 0x8000) {
        r.Y = 0;
        set_dpb(0x02, (uint8_t)(dpb(0x02) + 1));
      }
      ok = native_sound_wait(kTransfer, "byte echo", port0_is, index);
      index = (uint8_t)(index + 1);
      send_index_and_byte(index, byte);
    }
    if (!ok) break;
    ok = native_sound_wait(kTransfer, "last byte echo", port0_is, index);
    // The next handshake is never 0.
    handshake = (uint8_t)(index + 4);
    while (!handshake) handshake = (uint8_t)(handshake + 4);
    lda_imm(handshake);
    r.fc = index >= 0xFC;
  }
  for (uint16_t port = 0x2140; port <= 0x2143; port++) native_write8(port, 0);
  native_set_p(native_pull8());
  // PLB sets N and Z from the pulled bank, after the PLP.
  r.DB = native_pull8();
  nz8(r.DB);
}

uint32_t native_spc_upload_ipl() {
  NativeRegisterFile& r = NativeRegs;
  lda_imm(0xFF);
  native_write8(db_addr(0x2140), 0xFF);
  const uint8_t i = (uint8_t)r.X;
  set_dpb(0x00, native_read8(0x82857E + i));
  set_dpb(0x01, native_read8(0x828585 + i));
  lda_imm(native_read8(0x82858C + i));
  set_dpb(0x02, (uint8_t)r.A);
  native_spc_ipl_transfer();
  return native_rtl();
}
