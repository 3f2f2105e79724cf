// The record area at $10-$12:$5000-$5FFF, three routines of bank $82 with their twins keyed in
// bank $02 (whose calls of the checksum still go to bank $82's functions):
//
// $82:8F27, the checksum: with the pair at $10:5002 preset to $FFFF and $0000, the 16-bit sum of
// the 12,288 bytes, kept at dp $00 with the last two bytes read at dp $02 and dp $04, then stored
// at $10:5004 with its complement at $10:5002. The first instruction makes every register
// 16-bit, so one code serves both entry widths.
//
// $82:8E8E, the check at a mode's start: the header page's title ($11:5700, last byte first),
// version byte ($11:5716) and stamp word ($11:5710) against the image's title at $00:FFC0, its
// version at $81:800C and $7F:FFF0; a page that differs is cleared and set up with the title and
// the default times, then in every case the stamp fields, the byte of the caller's data bank at
// $9020 + ($7F:FFF3 AND 7) and the checksum. Its four decodes differ: with a 16-bit accumulator
// the compares take words, and with 16-bit index registers the first bytes read as LDX #$BF0F
// and CPY #$00FF, so that the loop is entered at its compare with X far past the page.
//
// $82:8F6F, the update after a race, with DB $82: a race time at $084D smaller than the best at
// $11:572C replaces it with its four part times, a five-byte result at $0CE5 larger than the
// one at $11:5730 replaces that; $085C and $085D tell which; then the stamp bytes, the $82:9020
// byte and the checksum.
//
// Every access to the area goes through the bus: on a board with nothing there the reads give
// the open-bus byte and the writes are dropped, as for the game's own code. Nothing else is
// written.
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
// ---- $82:8E8E ----

// Block $8EED up to its table read, with a 16-bit accumulator: LDA long 6 and STA long 6 twice,
// LDA long 6, AND # 3, STA long 6, LDA long 6, STA long 6, SEP 3, LDA long 5, AND # 2, TAX 2.
void check_fields(CpuState* cpu) {
  kit_lda16(cpu, kit_rd16(cpu, 0x7FFFF0));
  kit_wr16(cpu, 0x115710, cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, 0x7FFFF2));
  kit_wr16(cpu, 0x115712, cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, 0x7FFFF9));
  kit_and16(cpu, 0x00FF);
  kit_wr16(cpu, 0x115714, cpu->A);
  kit_lda16(cpu, kit_rd16(cpu, 0x81800C));
  kit_wr16(cpu, 0x115716, cpu->A);
  kit_sep(cpu, 0x20);
  kit_lda8(cpu, kit_rd8(cpu, 0x7FFFF3));
  kit_and8(cpu, 0x07);
  kit_tax(cpu);
}

// LDA abs,X (4, 5 with 16-bit index registers), STA long,X 5: the data bank's $9020 + X byte to
// $11:5718 + X. Only the 8-bit index decoding tests the page.
void table_byte(CpuState* cpu, bool x16) {
  kit_lda8(cpu, kit_rd8(cpu, x16 ? kit_ea_abs_idx(cpu, 0x9020, cpu->X) : kit_ea_abs_idx_read8(cpu, 0x9020, cpu->X)));
  kit_wr8(cpu, kit_ea_long_x(cpu, 0x115718), (uint8_t)cpu->A);
}

// JSL 8 of the checksum, then SEP 3, RTL 6.
uint32_t check_end(CpuState* cpu, BodyFrame* f, uint32_t at) {
  KIT_GO(kit_jsl(cpu, at | 0x8F20, 0x828F27, GEN_ROW_82_8F27));
  KIT_GO(kit_block(cpu, 0x8F24, 9));
  kit_sep(cpu, 0x30);
  return kit_return(cpu, f, 3, at | 0x8F26);
}

// The page set up afresh from $8EB3 on. The 8-bit accumulator decodes reach $8EB3 with two
// widths and hold it twice; both copies are the same REP, so one code serves them.
template <bool M16, bool X16>
uint32_t check_afresh(CpuState* cpu, BodyFrame* f, uint32_t at) {
  if constexpr (M16) {
    KIT_GO(kit_block(cpu, 0x8EB3, 9));  // REP 3, LDX # 3, LDA # 3
    kit_rep(cpu, 0x30);
  } else {
    KIT_GO(kit_block(cpu, 0x8EB3, 3));  // REP 3
    kit_rep(cpu, 0x30);
    KIT_GO(kit_block(cpu, 0x8EB5, 6));  // LDX # 3, LDA # 3
  }
  kit_ldx16(cpu, 0x00FE);
  kit_lda16(cpu, 0x0000);
  do {
    KIT_GO(kit_block(cpu, 0x8EBB, 12));  // STA long,X 6, DEX 2, DEX 2, BPL 2
    kit_wr16(cpu, kit_ea_long_x(cpu, 0x115700), cpu->A);
    kit_dex(cpu);
    kit_dex(cpu);
  } while (kit_taken(cpu, !cpu->N));
  KIT_GO(kit_block(cpu, 0x8EC3, 5));  // SEP 3, LDX # 2
  kit_sep(cpu, 0x10);
  kit_ldx8(cpu, 0x0E);
  do {
    KIT_GO(kit_block(cpu, 0x8EC7, 18));  // LDA long,X 6, STA long,X 6, DEX 2, DEX 2, BPL 2
    kit_lda16(cpu, kit_rd16(cpu, kit_ea_long_x(cpu, 0x00FFC0)));
    kit_wr16(cpu, kit_ea_long_x(cpu, 0x115700), cpu->A);
    kit_dex(cpu);
    kit_dex(cpu);
  } while (kit_taken(cpu, !cpu->N));
  // LDA # 3, four STA long 6, LDA # 3, STA long 6; the 16-bit index decodes go on into the
  // fields in the same block (their own $8EED is the one reached with 16-bit index registers).
  KIT_GO(kit_block(cpu, 0x8ED3, X16 ? 36 + 80 : 36));
  kit_lda16(cpu, 0x0004);
  for (uint32_t a : {0x115720u, 0x115723u, 0x115726u, 0x115729u}) kit_wr16(cpu, a, cpu->A);
  kit_lda16(cpu, 0x0010);
  kit_wr16(cpu, 0x11572C, cpu->A);
  if constexpr (!X16) KIT_GO(kit_block(cpu, 0x8EED, 80));
  check_fields(cpu);
  table_byte(cpu, false);
  return check_end(cpu, f, at);
}

// LDA long,X (or the value in A) against CMP long,X at the decoded accumulator width.
template <bool M16>
void check_compare(CpuState* cpu, uint32_t a, uint32_t b, bool load) {
  if constexpr (M16) {
    if (load) kit_lda16(cpu, kit_rd16(cpu, a));
    kit_cmp16(cpu, cpu->A, kit_rd16(cpu, b));
  } else {
    if (load) kit_lda8(cpu, kit_rd8(cpu, a));
    kit_cmp8(cpu, cpu->A, kit_rd8(cpu, b));
  }
}

template <bool M16, bool X16>
uint32_t record_check(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8E8E));
  if constexpr (!X16) {
    KIT_GO(kit_block(cpu, 0x8E8E, 2));  // LDX # 2
    kit_ldx8(cpu, 0x0F);
    for (;;) {
      // LDA long,X 5, CMP long,X 5, BNE 2 (one more each with a 16-bit accumulator)
      KIT_GO(kit_block(cpu, 0x8E90, M16 ? 14 : 12));
      check_compare<M16>(cpu, kit_ea_long_x(cpu, 0x00FFC0), kit_ea_long_x(cpu, 0x115700), true);
      if (kit_taken(cpu, !cpu->Z)) return check_afresh<M16, X16>(cpu, &f, at);
      KIT_GO(kit_block(cpu, 0x8E9A, 4));  // DEX 2, BPL 2
      kit_dex(cpu);
      if (!kit_taken(cpu, !cpu->N)) break;
    }
  } else {
    KIT_GO(kit_block(cpu, 0x8E8E, 6));  // LDX # 3 ($BF0F), CPY # 3 ($00FF)
    kit_ldx16(cpu, 0xBF0F);
    kit_cmp16(cpu, cpu->Y, 0x00FF);
    for (;;) {
      KIT_GO(kit_block(cpu, 0x8E94, M16 ? 8 : 7));  // CMP long,X 5 (6), BNE 2
      check_compare<M16>(cpu, 0, kit_ea_long_x(cpu, 0x115700), false);
      if (kit_taken(cpu, !cpu->Z)) return check_afresh<M16, X16>(cpu, &f, at);
      KIT_GO(kit_block(cpu, 0x8E9A, 4));  // DEX 2, BPL 2
      kit_dex(cpu);
      if (!kit_taken(cpu, !cpu->N)) break;
      KIT_GO(kit_block(cpu, 0x8E90, M16 ? 6 : 5));  // LDA long,X 5 (6)
      if constexpr (M16) kit_lda16(cpu, kit_rd16(cpu, kit_ea_long_x(cpu, 0x00FFC0)));
      else kit_lda8(cpu, kit_rd8(cpu, kit_ea_long_x(cpu, 0x00FFC0)));
    }
  }
  // LDA long 5, CMP long 5, BNE 2 (one more each with a 16-bit accumulator): the version
  KIT_GO(kit_block(cpu, 0x8E9D, M16 ? 14 : 12));
  check_compare<M16>(cpu, 0x115716, 0x81800C, true);
  if (kit_taken(cpu, !cpu->Z)) return check_afresh<M16, X16>(cpu, &f, at);
  // REP 3, LDA long 6, CMP long 6, BEQ 2: the stamp
  KIT_GO(kit_block(cpu, 0x8EA7, 17));
  kit_rep(cpu, 0x20);
  check_compare<true>(cpu, 0x7FFFF0, 0x115710, true);
  if (!kit_taken(cpu, cpu->Z)) return check_afresh<M16, X16>(cpu, &f, at);
  // The fields as the decoding's index width has them here: the 16-bit one's indexed read has
  // its extra cycle in the charge.
  KIT_GO(kit_block(cpu, 0x8EED, X16 ? 81 : 80));
  check_fields(cpu);
  table_byte(cpu, X16);
  return check_end(cpu, &f, at);
}

// ---- $82:8F6F ----

inline uint32_t abs_(CpuState* cpu, uint16_t a) { return kit_ea_abs(cpu, a); }
inline uint8_t ld8(CpuState* cpu, uint16_t a) { return kit_rd8(cpu, abs_(cpu, a)); }
inline void inc8(CpuState* cpu, uint16_t a) {
  const uint32_t e = abs_(cpu, a);
  kit_wr8(cpu, e, kit_inc8(cpu, kit_rd8(cpu, e)));
}

uint32_t record_update(CpuState* cpu, const char* name, uint32_t bank) {
  const uint32_t at = bank << 16;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8F6F));
  // PHB 3, LDA # 2, PHA 3, PLB 4, STZ abs 4 twice, LDA abs 4, CMP long 5, BEQ 2
  KIT_GO(kit_block(cpu, 0x8F6F, 31));
  kit_push8(cpu, cpu->DB);
  kit_lda8(cpu, 0x82);
  kit_push8(cpu, (uint8_t)cpu->A);
  kit_plb(cpu);
  kit_wr8(cpu, abs_(cpu, 0x085C), 0);
  kit_wr8(cpu, abs_(cpu, 0x085D), 0);
  kit_lda8(cpu, ld8(cpu, 0x084D));
  kit_cmp8(cpu, cpu->A, kit_rd8(cpu, 0x11572C));
  bool best = false;
  if (!kit_taken(cpu, cpu->Z)) {
    KIT_GO(kit_block(cpu, 0x8F83, 2));  // BCS 2
    if (!kit_taken(cpu, cpu->C)) {
      KIT_GO(kit_block(cpu, 0x8F85, 3));  // BRA 3
      best = true;
    }
  } else {
    KIT_GO(kit_block(cpu, 0x8F87, 11));  // LDA abs 4, CMP long 5, BEQ 2
    kit_lda8(cpu, ld8(cpu, 0x084E));
    kit_cmp8(cpu, cpu->A, kit_rd8(cpu, 0x11572D));
    if (!kit_taken(cpu, cpu->Z)) {
      KIT_GO(kit_block(cpu, 0x8F90, 2));  // BCS 2
      if (!kit_taken(cpu, cpu->C)) {
        KIT_GO(kit_block(cpu, 0x8F92, 3));  // BRA 3
        best = true;
      }
    } else {
      KIT_GO(kit_block(cpu, 0x8F94, 11));  // LDA abs 4, CMP long 5, BCS 2
      kit_lda8(cpu, ld8(cpu, 0x084F));
      kit_cmp8(cpu, cpu->A, kit_rd8(cpu, 0x11572E));
      best = !kit_taken(cpu, cpu->C);
    }
  }
  if (best) {
    // LDA abs 4 and STA long 5 three times, INC abs 6, LDX # 2
    KIT_GO(kit_block(cpu, 0x8F9D, 35));
    for (uint16_t i = 0; i < 3; ++i) {
      kit_lda8(cpu, ld8(cpu, (uint16_t)(0x084D + i)));
      kit_wr8(cpu, 0x11572C + i, (uint8_t)cpu->A);
    }
    inc8(cpu, 0x085C);
    kit_ldx8(cpu, 0x0B);
    do {
      KIT_GO(kit_block(cpu, 0x8FB7, 13));  // LDA abs,X 4, STA long,X 5, DEX 2, BPL 2
      kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x083D, cpu->X)));
      kit_wr8(cpu, kit_ea_long_x(cpu, 0x115720), (uint8_t)cpu->A);
      kit_dex(cpu);
    } while (kit_taken(cpu, !cpu->N));
  }
  KIT_GO(kit_block(cpu, 0x8FC1, 2));  // LDX # 2
  kit_ldx8(cpu, 0x00);
  bool record = false;
  for (;;) {
    KIT_GO(kit_block(cpu, 0x8FC3, 11));  // LDA long,X 5, CMP abs,X 4, BCC 2
    kit_lda8(cpu, kit_rd8(cpu, kit_ea_long_x(cpu, 0x115730)));
    kit_cmp8(cpu, cpu->A, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x0CE5, cpu->X)));
    if (kit_taken(cpu, !cpu->C)) {
      record = true;
      break;
    }
    KIT_GO(kit_block(cpu, 0x8FCC, 2));  // BNE 2
    if (kit_taken(cpu, !cpu->Z)) break;
    KIT_GO(kit_block(cpu, 0x8FCE, 6));  // INX 2, CPX # 2, BCC 2
    kit_inx(cpu);
    kit_cmp8(cpu, cpu->X, 0x05);
    if (kit_taken(cpu, !cpu->C)) continue;
    KIT_GO(kit_block(cpu, 0x8FD3, 3));  // BRA 3
    break;
  }
  if (record) {
    KIT_GO(kit_block(cpu, 0x8FD5, 2));  // LDX # 2
    kit_ldx8(cpu, 0x04);
    do {
      KIT_GO(kit_block(cpu, 0x8FD7, 13));  // LDA abs,X 4, STA long,X 5, DEX 2, BPL 2
      kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x0CE5, cpu->X)));
      kit_wr8(cpu, kit_ea_long_x(cpu, 0x115730), (uint8_t)cpu->A);
      kit_dex(cpu);
    } while (kit_taken(cpu, !cpu->N));
    KIT_GO(kit_block(cpu, 0x8FE1, 6));  // INC abs 6
    inc8(cpu, 0x085D);
  }
  // LDA long 5 and STA long 5 five times, LDA long 5, AND # 2, TAX 2, LDA abs,X 4, STA long,X 5,
  // JSL 8. $11:5716 is written twice, the version byte last.
  KIT_GO(kit_block(cpu, 0x8FE4, 76));
  static constexpr uint32_t kStamp[5][2] = {
      {0x7FFFF0, 0x115710}, {0x7FFFF1, 0x115711}, {0x7FFFF2, 0x115712}, {0x7FFFF9, 0x115716}, {0x81800C, 0x115716}};
  for (const auto& c : kStamp) {
    kit_lda8(cpu, kit_rd8(cpu, c[0]));
    kit_wr8(cpu, c[1], (uint8_t)cpu->A);
  }
  kit_lda8(cpu, kit_rd8(cpu, 0x7FFFF3));
  kit_and8(cpu, 0x07);
  kit_tax(cpu);
  table_byte(cpu, false);
  KIT_GO(kit_jsl(cpu, at | 0x901A, 0x828F27, GEN_ROW_82_8F27));
  KIT_GO(kit_block(cpu, 0x901E, 10));  // PLB 4, RTL 6
  kit_plb(cpu);
  return kit_return(cpu, &f, 3, at | 0x901F);
}
}  // namespace

uint32_t sub_828F27_M1X1(CpuState* cpu) { return record_checksum(cpu, "sub_828F27_M1X1", 0x02); }
uint32_t bank_82_8F27_M1X0(CpuState* cpu) { return record_checksum(cpu, "bank_82_8F27_M1X0", 0x82); }
uint32_t bank_82_8F27_M1X1(CpuState* cpu) { return record_checksum(cpu, "bank_82_8F27_M1X1", 0x82); }

uint32_t sub_828E8E_M1X1(CpuState* cpu) { return record_check<false, false>(cpu, "sub_828E8E_M1X1", 0x02); }
uint32_t bank_82_8E8E_M0X0(CpuState* cpu) { return record_check<true, true>(cpu, "bank_82_8E8E_M0X0", 0x82); }
uint32_t bank_82_8E8E_M0X1(CpuState* cpu) { return record_check<true, false>(cpu, "bank_82_8E8E_M0X1", 0x82); }
uint32_t bank_82_8E8E_M1X0(CpuState* cpu) { return record_check<false, true>(cpu, "bank_82_8E8E_M1X0", 0x82); }
uint32_t bank_82_8E8E_M1X1(CpuState* cpu) { return record_check<false, false>(cpu, "bank_82_8E8E_M1X1", 0x82); }

uint32_t sub_828F6F_M1X1(CpuState* cpu) { return record_update(cpu, "sub_828F6F_M1X1", 0x02); }
uint32_t bank_82_8F6F_M1X1(CpuState* cpu) { return record_update(cpu, "bank_82_8F6F_M1X1", 0x82); }
