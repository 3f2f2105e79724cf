// $01:86BD: a lone RTS, in the three width states the game reaches it with. Entered by a JSR it
// is the ordinary return; the game's one caller names it with a JSL, so the RTS pulls two of the
// three bytes and goes on at the return address in the current bank, leaving the caller's bank
// byte on the stack (the return check's jump with S = entry S + 2).
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
uint32_t lone_rts(CpuState* cpu, const char* name) {
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, 0x86BD));
  KIT_GO(kit_block(cpu, 0x86BD, 6));  // RTS 6
  return kit_return(cpu, &f, 2, 0x0186BD);
}
}  // namespace

uint32_t bank_01_86BD_M0X0(CpuState* cpu) { return lone_rts(cpu, "bank_01_86BD_M0X0"); }
uint32_t bank_01_86BD_M0X1(CpuState* cpu) { return lone_rts(cpu, "bank_01_86BD_M0X1"); }
uint32_t bank_01_86BD_M1X0(CpuState* cpu) { return lone_rts(cpu, "bank_01_86BD_M1X0"); }
