// $00:9DDA and its twin $80:9DDA, the set-up step of game mode $12 with 8-bit registers: NMI, IRQ and the joypad read
// off for the long call of the sound program upload ($82:8593, program 6), NMITIMEN back from the
// game's copy at $190E, the end of the set-up (DP $75), the BG3 tilemap and character bases, a
// few work variables ($1C00-$1C02 through two overlapping word stores), $10 to sound port 0,
// HDMA channel 7 on INIDISP from a copy at $0452 of the 65-byte table at $9E5E, the NMI's copies
// of HDMAEN, TM and TS, and BG mode 1 with BG3 priority.
#include <initializer_list>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
inline uint32_t dp(CpuState* cpu, uint8_t off) { return kit_ea_dp(cpu, off); }
inline uint32_t abs_(CpuState* cpu, uint16_t a) { return kit_ea_abs(cpu, a); }
inline void sta8(CpuState* cpu, uint16_t a) { kit_wr8(cpu, kit_ea_abs(cpu, a), (uint8_t)cpu->A); }

uint32_t mode12_setup(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t k = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x9DDA));
  KIT_GO(kit_block(cpu, 0x9DDA, 14));  // STZ abs 4, LDX # 2, JSL 8
  kit_wr8(cpu, abs_(cpu, 0x4200), 0x00);
  kit_ldx8(cpu, 0x06);
  KIT_GO(kit_jsl(cpu, k | 0x9DDF, 0x828593, GEN_ROW_82_8593));

  // LDA abs 4, STA abs 4, INC dp 5, three LDA # 2 and STA abs 4, REP 3, LDA # 3, STA dp 4,
  // LDA # 3, STA abs 5, LDA # 3, STA abs 5, SEP 3, INC abs 6, seven LDA # 2 and STA abs 4,
  // LDX # 2
  KIT_GO(kit_block(cpu, 0x9DE3, 110));
  kit_lda8(cpu, kit_rd8(cpu, abs_(cpu, 0x190E)));
  sta8(cpu, 0x4200);
  {
    const uint32_t at = dp(cpu, 0x75);
    kit_wr8(cpu, at, kit_inc8(cpu, kit_rd8(cpu, at)));
  }
  kit_lda8(cpu, 0x32);
  sta8(cpu, 0x2109);
  kit_lda8(cpu, 0x44);
  sta8(cpu, 0x210B);
  kit_lda8(cpu, 0x01);
  sta8(cpu, 0x210C);
  kit_rep(cpu, 0x20);
  kit_lda16(cpu, 0xFFFF);
  kit_wr16(cpu, dp(cpu, 0xA6), cpu->A);
  kit_lda16(cpu, 0x0090);
  kit_wr16(cpu, abs_(cpu, 0x1C00), cpu->A);
  kit_lda16(cpu, 0x0020);
  kit_wr16(cpu, abs_(cpu, 0x1C01), cpu->A);
  kit_sep(cpu, 0x20);
  {
    const uint32_t at = abs_(cpu, 0x1915);
    kit_wr8(cpu, at, kit_inc8(cpu, kit_rd8(cpu, at)));
  }
  kit_lda8(cpu, 0x10);
  sta8(cpu, 0x2140);
  // Channel 7: one byte to $2100 per line from the direct table at $00:0452.
  static constexpr struct {
    uint16_t reg;
    uint8_t value;
  } kChannel7[] = {{0x4370, 0x00}, {0x4371, 0x00}, {0x4372, 0x52}, {0x4373, 0x04}, {0x4374, 0x00}, {0x4377, 0x00}};
  for (const auto& w : kChannel7) {
    kit_lda8(cpu, w.value);
    sta8(cpu, w.reg);
  }
  kit_ldx8(cpu, 0x40);

  do {
    KIT_GO(kit_block(cpu, 0x9E37, 13));  // LDA abs,X 4, STA abs,X 5, DEX 2, BPL 2
    kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x9E5E, cpu->X)));
    kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x0452, cpu->X), (uint8_t)cpu->A);
    kit_dex(cpu);
  } while (kit_taken(cpu, !cpu->N));

  // LDA # 2, STA abs 4, LDA # 2, STA abs 4, STZ abs 4, LDA # 2, STA abs 4, three STZ abs 4,
  // STZ dp 3, RTS 6
  KIT_GO(kit_block(cpu, 0x9E40, 43));
  kit_lda8(cpu, 0x80);
  sta8(cpu, 0x190F);
  kit_lda8(cpu, 0x04);
  sta8(cpu, 0x1905);
  kit_wr8(cpu, abs_(cpu, 0x1906), 0x00);
  kit_lda8(cpu, 0x09);
  sta8(cpu, 0x2105);
  for (uint16_t a : {0x087E, 0x0880, 0x0882}) kit_wr8(cpu, abs_(cpu, a), 0x00);
  kit_wr8(cpu, dp(cpu, 0x88), 0x00);
  return kit_return(cpu, &f, 2, k | 0x9E5D);
}
}  // namespace

uint32_t sub_809DDA_M1X1(CpuState* cpu) { return mode12_setup(cpu, "sub_809DDA_M1X1", 0x00); }
uint32_t bank_80_9DDA_M1X1(CpuState* cpu) { return mode12_setup(cpu, "bank_80_9DDA_M1X1", 0x80); }
