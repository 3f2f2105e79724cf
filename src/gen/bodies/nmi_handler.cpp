// $80:8256: the NMI handler, one code at every width (the variant only records the widths the
// interrupt came in with). Programs the vertical IRQ line, acknowledges the NMI, blanks and stops
// HDMA; unless the frame loop is behind ($0817 nonzero) runs the two uploads and writes the scroll
// registers; then the interrupt enables, brightness, layer, window, colour-math and HDMA registers
// from their copies, the four sound mailboxes, and counts the NMI. Its RTI returns to whoever
// entered the body.
#include <initializer_list>
#include <utility>

#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
constexpr RecompFunc kUpload[4] = {nullptr, nullptr, nullptr, bank_80_83D2_M1X1};  // $80:83D2

inline uint8_t rd8(CpuState* cpu, uint16_t a) { return kit_rd8(cpu, kit_ea_abs(cpu, a)); }
inline void wr8(CpuState* cpu, uint16_t a, uint8_t v) { kit_wr8(cpu, kit_ea_abs(cpu, a), v); }
inline uint8_t dp8(CpuState* cpu, uint8_t off) { return kit_rd8(cpu, kit_ea_dp(cpu, off)); }
inline void dp8_wr(CpuState* cpu, uint8_t off, uint8_t v) { kit_wr8(cpu, kit_ea_dp(cpu, off), v); }

struct Mailbox {
  uint8_t pending, read_pos;
  uint16_t queue, port;
  uint16_t head, compare, ack, fetch, clear, send;  // head 0: read by the block before
};
constexpr Mailbox kMailboxes[3] = {
    {0x6D, 0x69, 0x1400, 0x2140, 0, 0x833F, 0x8344, 0x834F, 0x8356, 0x8359},
    {0x6E, 0x6A, 0x1440, 0x2141, 0x835E, 0x8362, 0x8367, 0x8372, 0x8379, 0x837C},
    {0x6F, 0x6B, 0x1480, 0x2142, 0x8381, 0x8385, 0x838A, 0x8395, 0x839C, 0x839F},
};

// Mailboxes 0-2: pending and echoed, the port is cleared and the read position moves on; not
// echoed, nothing; idle, the command at the read position (if any) is sent and its slot cleared.
uint32_t mailbox(CpuState* cpu, const Mailbox& m) {
  if (m.head) {
    KIT_GO(kit_block(cpu, m.head, 5));  // LDA dp 3, BEQ 2
    kit_lda8(cpu, dp8(cpu, m.pending));
    if (kit_taken(cpu, cpu->Z)) goto fetch;
  } else if (cpu->Z) {
    goto fetch;  // the branch closing the block before, already charged
  }
  KIT_GO(kit_block(cpu, m.compare, 6));  // CMP abs 4, BNE 2
  kit_cmp8(cpu, cpu->A, rd8(cpu, m.port));
  if (kit_taken(cpu, !cpu->Z)) return kKitGoOn;
  // LDA dp 3, INC A 2, AND # 2, STA dp 3, LDA # 2, BRA 3
  KIT_GO(kit_block(cpu, m.ack, 15));
  kit_lda8(cpu, dp8(cpu, m.read_pos));
  kit_lda8(cpu, (uint8_t)(cpu->A + 1));
  kit_and8(cpu, 0x3F);
  dp8_wr(cpu, m.read_pos, (uint8_t)cpu->A);
  kit_lda8(cpu, 0x00);
  goto send;
fetch:
  KIT_GO(kit_block(cpu, m.fetch, 9));  // LDX dp 3, LDA abs,X 4, BEQ 2
  kit_ldx8(cpu, dp8(cpu, m.read_pos));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, m.queue, cpu->X)));
  if (kit_taken(cpu, cpu->Z)) return kKitGoOn;
  KIT_GO(kit_block(cpu, m.clear, 5));  // STZ abs,X 5
  kit_wr8(cpu, kit_ea_abs_idx(cpu, m.queue, cpu->X), 0);
send:
  KIT_GO(kit_block(cpu, m.send, 7));  // STA dp 3, STA abs 4
  dp8_wr(cpu, m.pending, (uint8_t)cpu->A);
  wr8(cpu, m.port, (uint8_t)cpu->A);
  return kKitGoOn;
}

uint32_t nmi_handler(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x8256));

  // SEI 2, REP 3, PHA 4, PHX 4, PHY 4, PHD 4, PHB 3, LDA # 3, TCD 2, PHK 3, PLB 4, LDA abs 5, BEQ 2
  KIT_GO(kit_block(cpu, 0x8256, 43));
  cpu->I = 1;
  kit_rep(cpu, 0x30);
  kit_push16(cpu, cpu->A);
  kit_push16(cpu, cpu->X);
  kit_push16(cpu, cpu->Y);
  kit_push16(cpu, cpu->D);
  kit_push8(cpu, cpu->DB);
  kit_lda16(cpu, 0x0000);
  kit_tcd(cpu);
  kit_push8(cpu, cpu->PB);
  kit_plb(cpu);
  kit_lda16(cpu, kit_rd16(cpu, kit_ea_abs(cpu, 0x0096)));
  if (kit_taken(cpu, cpu->Z)) goto b826E;

  KIT_GO(kit_block(cpu, 0x8269, 6));  // LDA # 3, BRA 3
  kit_lda16(cpu, 0x00AC);
  goto b8271;
b826E:
  KIT_GO(kit_block(cpu, 0x826E, 3));  // LDA # 3
  kit_lda16(cpu, 0x0006);
b8271:
  // STA abs 5, SEP 3, LDA abs 4, LDA # 2, STA abs 4, STZ abs 4, LDA abs 4, BEQ 2
  KIT_GO(kit_block(cpu, 0x8271, 28));
  kit_wr16(cpu, kit_ea_abs(cpu, 0x4209), cpu->A);
  kit_sep(cpu, 0x30);
  kit_lda8(cpu, rd8(cpu, 0x4210));
  kit_lda8(cpu, 0x80);
  wr8(cpu, 0x2100, (uint8_t)cpu->A);
  wr8(cpu, 0x420C, 0);
  kit_lda8(cpu, rd8(cpu, 0x0817));
  if (kit_taken(cpu, cpu->Z)) goto b8289;

  KIT_GO(kit_block(cpu, 0x8286, 3));  // JMP abs
  goto b82E9;

b8289:
  KIT_GO(kit_block(cpu, 0x8289, 6));  // JSR
  KIT_GO(kit_jsr(cpu, 0x808289, 0x83D2, kUpload));
  // The queue flush through its row: the program's wrappers hand it to the hand-written flush.
  KIT_GO(kit_block(cpu, 0x828C, 8));  // JSL
  KIT_GO(kit_jsl(cpu, 0x80828C, 0x808535, kit_bound_row(0x808535)));

  KIT_GO(kit_block(cpu, 0x8290, 5));  // LDA dp 3, BEQ 2
  kit_lda8(cpu, dp8(cpu, 0x94));
  if (kit_taken(cpu, cpu->Z)) goto b82AA;

  // LDA dp 3 and STA abs 4, four times; BRA 3
  KIT_GO(kit_block(cpu, 0x8294, 31));
  for (const auto& w : {std::pair<uint8_t, uint16_t>{0x9A, 0x210D}, {0x90, 0x210D}, {0x9E, 0x210E}, {0x9F, 0x210E}}) {
    kit_lda8(cpu, dp8(cpu, w.first));
    wr8(cpu, w.second, (uint8_t)cpu->A);
  }
  goto b82C1;
b82AA:
  // LDA dp 3 and STA abs 4, three times; LDA dp 3, AND # 2, LSR A 2, STA abs 4
  KIT_GO(kit_block(cpu, 0x82AA, 32));
  for (const auto& w : {std::pair<uint8_t, uint16_t>{0x9A, 0x210D}, {0x90, 0x210D}, {0x9B, 0x210E}}) {
    kit_lda8(cpu, dp8(cpu, w.first));
    wr8(cpu, w.second, (uint8_t)cpu->A);
  }
  kit_lda8(cpu, dp8(cpu, 0x90));
  kit_and8(cpu, 0x02);
  cpu_store_a(cpu, kit_lsr8(cpu, (uint8_t)cpu->A));
  wr8(cpu, 0x210E, (uint8_t)cpu->A);
b82C1:
  KIT_GO(kit_block(cpu, 0x82C1, 56));  // LDA dp 3 and STA abs 4, eight times
  for (uint8_t i = 0; i < 8; ++i) {
    kit_lda8(cpu, dp8(cpu, (uint8_t)(0xA0 + i)));
    wr8(cpu, (uint16_t)(0x210F + i / 2), (uint8_t)cpu->A);
  }

b82E9:
  KIT_GO(kit_block(cpu, 0x82E9, 5));  // LDA dp 3, BNE 2
  kit_lda8(cpu, dp8(cpu, 0x95));
  if (kit_taken(cpu, !cpu->Z)) goto b8301;
  KIT_GO(kit_block(cpu, 0x82ED, 5));
  kit_lda8(cpu, dp8(cpu, 0x96));
  if (kit_taken(cpu, !cpu->Z)) goto b8301;

  // LDA # 2, STA abs 4, STA abs 4, LDA abs 4, STA abs 4, BRA 3
  KIT_GO(kit_block(cpu, 0x82F1, 21));
  kit_lda8(cpu, 0x81);
  goto enables;
b8301:
  KIT_GO(kit_block(cpu, 0x8301, 18));  // the same without the BRA
  kit_lda8(cpu, 0xB1);
enables:
  wr8(cpu, 0x4200, (uint8_t)cpu->A);
  wr8(cpu, 0x190E, (uint8_t)cpu->A);
  kit_lda8(cpu, rd8(cpu, 0x1903));
  wr8(cpu, 0x2100, (uint8_t)cpu->A);

  // LDA abs 4 and STA abs 4, seven times; SEP 3, LDA dp 3, BEQ 2
  KIT_GO(kit_block(cpu, 0x830F, 64));
  for (const auto& c : {std::pair<uint16_t, uint16_t>{0x1905, 0x212C}, {0x1906, 0x212D}, {0x190F, 0x420C},
                        {0x190A, 0x212E}, {0x190B, 0x212F}, {0x190C, 0x2130}, {0x190D, 0x2131}}) {
    kit_lda8(cpu, rd8(cpu, c.first));
    wr8(cpu, c.second, (uint8_t)cpu->A);
  }
  kit_sep(cpu, 0x30);
  kit_lda8(cpu, dp8(cpu, 0x6D));
  if (cpu->Z) kit_extra(cpu);  // the BEQ to mailbox 0's fetch, taken

  for (const Mailbox& m : kMailboxes) KIT_GO(mailbox(cpu, m));

  // Mailbox 3 waits for its echo: no bound but the frame watchdog; each pass yields at its heads
  // once the deadline has passed.
b83A4:
  KIT_GO(kit_block(cpu, 0x83A4, 5));  // LDA dp 3, BEQ 2
  kit_lda8(cpu, dp8(cpu, 0x70));
  if (kit_taken(cpu, cpu->Z)) goto b83B8;
  KIT_GO(kit_block(cpu, 0x83A8, 6));  // CMP abs 4, BNE 2
  kit_cmp8(cpu, cpu->A, rd8(cpu, 0x2143));
  if (kit_taken(cpu, !cpu->Z)) goto b83A4;
  KIT_GO(kit_block(cpu, 0x83AD, 15));
  kit_lda8(cpu, dp8(cpu, 0x6C));
  kit_lda8(cpu, (uint8_t)(cpu->A + 1));
  kit_and8(cpu, 0x3F);
  dp8_wr(cpu, 0x6C, (uint8_t)cpu->A);
  kit_lda8(cpu, 0x00);
  goto b83C2;
b83B8:
  KIT_GO(kit_block(cpu, 0x83B8, 9));
  kit_ldx8(cpu, dp8(cpu, 0x6C));
  kit_lda8(cpu, kit_rd8(cpu, kit_ea_abs_idx_read8(cpu, 0x14C0, cpu->X)));
  if (kit_taken(cpu, cpu->Z)) goto b83C7;
  KIT_GO(kit_block(cpu, 0x83BF, 5));
  kit_wr8(cpu, kit_ea_abs_idx(cpu, 0x14C0, cpu->X), 0);
b83C2:
  KIT_GO(kit_block(cpu, 0x83C2, 7));
  dp8_wr(cpu, 0x70, (uint8_t)cpu->A);
  wr8(cpu, 0x2143, (uint8_t)cpu->A);

b83C7:
  // INC abs 6, REP 3, PLB 4, PLD 5, PLY 5, PLX 5, PLA 5, RTI 7
  KIT_GO(kit_block(cpu, 0x83C7, 40));
  wr8(cpu, 0x0817, kit_inc8(cpu, rd8(cpu, 0x0817)));
  kit_rep(cpu, 0x30);
  kit_plb(cpu);
  kit_pld(cpu);
  kit_ply16(cpu);
  kit_plx16(cpu);
  kit_pla16(cpu);
  return kit_rti(cpu);
}
}  // namespace

uint32_t bank_80_8256_M0X0(CpuState* cpu) { return nmi_handler(cpu, "bank_80_8256_M0X0"); }
uint32_t bank_80_8256_M0X1(CpuState* cpu) { return nmi_handler(cpu, "bank_80_8256_M0X1"); }
uint32_t bank_80_8256_M1X0(CpuState* cpu) { return nmi_handler(cpu, "bank_80_8256_M1X0"); }
uint32_t bank_80_8256_M1X1(CpuState* cpu) { return nmi_handler(cpu, "bank_80_8256_M1X1"); }
