// $02:8F27 and its twin $82:8F27, the record area's checksum: with the pair at $10:5002 preset
// to $FFFF and $0000, the 16-bit sum of the 12,288 bytes of $10-$12:$5000-$5FFF, kept at dp
// $00 with the last two bytes read at dp $02 and dp $04, then stored at $10:5004 with its
// complement at $10:5002. The first instruction makes every register 16-bit, so one code serves
// both entry widths. Every access goes through the bus: on a board with nothing in the window
// the reads give the open-bus byte and the writes are dropped, as for the game's own code.
#include <initializer_list>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
uint32_t record_checksum(CpuState* cpu, const char* name, uint32_t bank) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8F27));
  // REP 3, LDA # 3, STA long 6, DEC 2, STA long 6, STZ dp 4, LDX # 3
  KIT_GO(kit_block(cpu, 0x8F27, 27));
  kit_rep(cpu, 0x30);
  kit_lda16(cpu, 0x0000);
  kit_wr16(cpu, 0x105004, cpu->A);
  cpu_store_a(cpu, kit_dec16(cpu, cpu->A));
  kit_wr16(cpu, 0x105002, cpu->A);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), 0);
  kit_ldx16(cpu, 0x0FFF);
b8F3A:  // three LDA long,X 6 with AND # 3, two STA dp 4, three CLC 2 with ADC dp 4, STA dp 4,
        // DEX 2, BPL 2
  KIT_GO(kit_block(cpu, 0x8F3A, 61));
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_long_x(cpu, 0x105000)));
  kit_and16(cpu, 0x00FF);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x02), cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_long_x(cpu, 0x115000)));
  kit_and16(cpu, 0x00FF);
  kit_wr16(cpu, kit_ea_dp(cpu, 0x04), cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_long_x(cpu, 0x125000)));
  kit_and16(cpu, 0x00FF);
  for (uint8_t at : {0x00, 0x02, 0x04}) {
    cpu->C = 0;
    kit_adc16(cpu, kit_rd16(cpu, kit_ea_dp(cpu, at)));
  }
  kit_wr16(cpu, kit_ea_dp(cpu, 0x00), cpu->A);
  kit_dex(cpu);
  if (kit_taken(cpu, !cpu->N)) goto b8F3A;
  // STA long 6, EOR # 3, STA long 6, SEP 3, RTL 6
  KIT_GO(kit_block(cpu, 0x8F61, 24));
  kit_wr16(cpu, 0x105004, cpu->A);
  kit_eor16(cpu, 0xFFFF);
  kit_wr16(cpu, 0x105002, cpu->A);
  kit_sep(cpu, 0x30);
  return kit_return(cpu, &f, 3, bank << 16 | 0x8F6E);
}
}  // namespace

uint32_t sub_828F27_M1X1(CpuState* cpu) { return record_checksum(cpu, "sub_828F27_M1X1", 0x02); }
uint32_t bank_82_8F27_M1X0(CpuState* cpu) { return record_checksum(cpu, "bank_82_8F27_M1X0", 0x82); }
uint32_t bank_82_8F27_M1X1(CpuState* cpu) { return record_checksum(cpu, "bank_82_8F27_M1X1", 0x82); }
