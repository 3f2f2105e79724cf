// $00:824E and its twin $80:824E: the DMA start of the NMI-time upload. With D at a DMA
// channel's registers the two direct-page stores set the channel's source address and bank, and
// the store to $420B starts the channels whose bits Y holds. Translated for the widths the game
// calls it at: 16-bit A, 8-bit index registers.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
uint32_t dma_start(CpuState* cpu, const char* name, uint32_t bank) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x824E));
  // STA dp 4, STX dp 3, STY abs 4, RTS 6
  KIT_GO(kit_block(cpu, 0x824E, 17));
  kit_wr16(cpu, kit_ea_dp(cpu, 0x02), cpu->A);
  kit_wr8(cpu, kit_ea_dp(cpu, 0x04), (uint8_t)cpu->X);
  kit_wr8(cpu, kit_ea_abs(cpu, 0x420B), (uint8_t)cpu->Y);
  return kit_return(cpu, &f, 2, bank << 16 | 0x8255);
}
}  // namespace

uint32_t sub_80824E_M0X1(CpuState* cpu) { return dma_start(cpu, "sub_80824E_M0X1", 0x00); }
uint32_t bank_80_824E_M0X1(CpuState* cpu) { return dma_start(cpu, "bank_80_824E_M0X1", 0x80); }
