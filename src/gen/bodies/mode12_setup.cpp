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

// The step from INC $1915 on, which both accumulator widths run with an 8-bit accumulator: the
// rest of its block's instructions (charged by the caller's block), the table copy and the last
// block with the RTS.
uint32_t channel7_and_end(CpuState* cpu, BodyFrame* fp, uint32_t k) {
  BodyFrame& f = *fp;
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

// The M1X1 decoding over the key's bank: $00:9DDA and $80:9DDA run the same bytes.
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
  return channel7_and_end(cpu, &f, k);
}
}  // namespace

uint32_t sub_809DDA_M1X1(CpuState* cpu) { return mode12_setup(cpu, "sub_809DDA_M1X1", 0x00); }
uint32_t bank_80_9DDA_M1X1(CpuState* cpu) { return mode12_setup(cpu, "bank_80_9DDA_M1X1", 0x80); }

// The same bytes with a 16-bit accumulator (M0X1): the call as above, then the immediates one
// byte longer, so that the stores' bytes read as ORA #, a block move from bank $0B to bank $8D
// (DB then $8D for every later access), AND and ORA through direct-page pointers, TSB and a call
// of the IRQ vector stub at $FFA9 (the operand of REP #$20 and LDA #$FFFF entered a byte late),
// SBC long,X and a BCC that reaches $9E04 either way, where the step's own bytes go on.
uint32_t sub_809DDA_M0X1(CpuState* cpu) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, "sub_809DDA_M0X1", 0x9DDA));
  KIT_GO(kit_block(cpu, 0x9DDA, 15));  // STZ abs 5, LDX # 2, JSL 8
  kit_wr16(cpu, abs_(cpu, 0x4200), 0x0000);
  kit_ldx8(cpu, 0x06);
  KIT_GO(kit_jsl(cpu, 0x009DDF, 0x828593, GEN_ROW_82_8593));

  // LDA abs 5, STA abs 5, INC dp 7, LDA # 3, ORA # 3, MVP 7 (its first byte); the block's other
  // 28 cycles (AND (dp,X) 7, ORA (dp,X) 7, TSB abs 8, JSR 6) come once the move is over: a yield
  // inside the move leaves them to the interpreter, which charges them itself.
  KIT_GO(kit_block(cpu, 0x9DE3, 30));
  kit_lda16(cpu, kit_rd16(cpu, abs_(cpu, 0x190E)));
  kit_wr16(cpu, abs_(cpu, 0x4200), cpu->A);
  {
    const uint32_t at = dp(cpu, 0x75);
    kit_wr16(cpu, at, kit_inc16(cpu, kit_rd16(cpu, at)));
  }
  kit_lda16(cpu, 0x8D32);
  kit_ora16(cpu, 0xA921);
  KIT_GO(kit_move(cpu, 0x9DF1, 0x8D, 0x0B, -1));
  kit_charge(cpu, 28);
  kit_and16(cpu, kit_rd16(cpu, kit_ea_dp_ind_x(cpu, 0xA9)));
  kit_ora16(cpu, kit_rd16(cpu, kit_ea_dp_ind_x(cpu, 0x8D)));
  {
    const uint32_t at = abs_(cpu, 0xC221);
    kit_wr16(cpu, at, kit_tsb16(cpu, kit_rd16(cpu, at)));
  }
  KIT_GO(kit_jsr(cpu, 0x009DFB, 0xFFA9, GEN_ROW_00_FFA9));

  KIT_GO(kit_block(cpu, 0x9DFE, 8));  // SBC long,X 6, BCC 2
  kit_sbc16(cpu, kit_rd16(cpu, kit_ea_long_x(cpu, 0xA9A685)));
  kit_taken(cpu, !cpu->C);  // to $9E04 either way

  // STA abs 5, LDA # 3, STA abs 5, SEP 3, then the 8-bit part as above: INC abs 6, seven LDA # 2
  // and STA abs 4, LDX # 2
  KIT_GO(kit_block(cpu, 0x9E04, 66));
  kit_wr16(cpu, abs_(cpu, 0x1C00), cpu->A);
  kit_lda16(cpu, 0x0020);
  kit_wr16(cpu, abs_(cpu, 0x1C01), cpu->A);
  kit_sep(cpu, 0x20);
  return channel7_and_end(cpu, &f, 0);
}
