// Veneers of bank $00's slow-ROM half and their $80 twins: $B2D6 and $B431 give the near
// routines $B2DE and $B435 a long entry (JSR, then RTL); $B7EC lets $81:C1AE serve as a near
// routine (JSL, then RTS). A veneer touches no register, flag or memory of its own: what its
// callee leaves is what it leaves. The key's bank picks the callee's key.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
// JSR near at `entry`, RTL at entry + 3.
uint32_t long_veneer(CpuState* cpu, const char* name, uint32_t bank, uint16_t entry, uint16_t near,
                     const RecompFunc* callee) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, entry));
  KIT_GO(kit_block(cpu, entry, 6));  // JSR 6
  KIT_GO(kit_jsr(cpu, bank << 16 | entry, near, callee));
  // Only the RTL is left: a yield here resumes with the three return bytes still stacked.
  KIT_GO(kit_block(cpu, (uint16_t)(entry + 3), 6));  // RTL 6
  return kit_return(cpu, &f, 3, bank << 16 | (uint16_t)(entry + 3));
}

// JSL $81:C1AE at $B7EC, RTS at $B7F0. PB is the veneer's again after a normal return; a yield
// travelling out leaves it as the callee had it. The callee may come back in other widths than
// it was called with; an RTS does not depend on them, so one block serves every width state.
uint32_t bank81_veneer(CpuState* cpu, const char* name, uint32_t bank) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0xB7EC));
  KIT_GO(kit_block(cpu, 0xB7EC, 8));  // JSL 8
  KIT_GO(kit_jsl(cpu, bank << 16 | 0xB7EC, 0x81C1AE, GEN_ROW_81_C1AE));
  KIT_GO(kit_block(cpu, 0xB7F0, 6));  // RTS 6
  return kit_return(cpu, &f, 2, bank << 16 | 0xB7F0);
}
}  // namespace

uint32_t sub_80B2D6_M1X1(CpuState* cpu) {
  return long_veneer(cpu, "sub_80B2D6_M1X1", 0x00, 0xB2D6, 0xB2DE, GEN_ROW_00_B2DE);
}
uint32_t sub_80B431_M1X1(CpuState* cpu) {
  return long_veneer(cpu, "sub_80B431_M1X1", 0x00, 0xB431, 0xB435, GEN_ROW_00_B435);
}
uint32_t sub_80B7EC_M0X0(CpuState* cpu) { return bank81_veneer(cpu, "sub_80B7EC_M0X0", 0x00); }
uint32_t sub_80B7EC_M1X0(CpuState* cpu) { return bank81_veneer(cpu, "sub_80B7EC_M1X0", 0x00); }
uint32_t sub_80B7EC_M1X1(CpuState* cpu) { return bank81_veneer(cpu, "sub_80B7EC_M1X1", 0x00); }
uint32_t bank_80_B7EC_M1X1(CpuState* cpu) { return bank81_veneer(cpu, "bank_80_B7EC_M1X1", 0x80); }
// Bank $80 enters the long veneers with 8-bit or 16-bit index registers alike: neither touches X.
uint32_t bank_80_B2D6_M1X0(CpuState* cpu) {
  return long_veneer(cpu, "bank_80_B2D6_M1X0", 0x80, 0xB2D6, 0xB2DE, GEN_ROW_80_B2DE);
}
uint32_t bank_80_B2D6_M1X1(CpuState* cpu) {
  return long_veneer(cpu, "bank_80_B2D6_M1X1", 0x80, 0xB2D6, 0xB2DE, GEN_ROW_80_B2DE);
}
uint32_t bank_80_B431_M1X0(CpuState* cpu) {
  return long_veneer(cpu, "bank_80_B431_M1X0", 0x80, 0xB431, 0xB435, GEN_ROW_80_B435);
}
uint32_t bank_80_B431_M1X1(CpuState* cpu) {
  return long_veneer(cpu, "bank_80_B431_M1X1", 0x80, 0xB431, 0xB435, GEN_ROW_80_B435);
}
