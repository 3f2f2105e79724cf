// The vector stubs at the top of bank $00: each is one long jump. The NMI and IRQ stubs pass
// their frame on and call the handler's variant of their own widths; the reset code has no
// generated form, so the reset stub hands over to the interpreter at $80:8000. A stub entered
// through the FastROM mirror charges its jump at the fast rate: the charge comes before PB
// takes the target's bank.
#include "gen_entries.h"
#include "src/gen/kit/kit.h"

namespace {
// The handlers' rows of the entry table; an empty slot sends the jump to the interpreter.
const RecompFunc* const kNmiHandler = GEN_ROW_80_8256;
const RecompFunc* const kIrqHandler = GEN_ROW_80_B88F;

uint32_t stub(CpuState* cpu, const char* name, uint16_t at, uint32_t target, const RecompFunc* row, int variant) {
  const RecompFunc fn = row ? row[variant] : nullptr;
  BodyFrame f;
  KIT_GO(kit_prologue(cpu, &f, name, at));
  KIT_GO(kit_block(cpu, at, 4));  // JML long
  return kit_jml(cpu, &f, at, target, fn);
}
}  // namespace

uint32_t I_NMI_M0X0(CpuState* cpu) { return stub(cpu, "I_NMI_M0X0", 0xFFA1, 0x808256, kNmiHandler, 0); }
uint32_t I_NMI_M0X1(CpuState* cpu) { return stub(cpu, "I_NMI_M0X1", 0xFFA1, 0x808256, kNmiHandler, 1); }
uint32_t I_NMI_M1X0(CpuState* cpu) { return stub(cpu, "I_NMI_M1X0", 0xFFA1, 0x808256, kNmiHandler, 2); }
uint32_t I_NMI_M1X1(CpuState* cpu) { return stub(cpu, "I_NMI_M1X1", 0xFFA1, 0x808256, kNmiHandler, 3); }
uint32_t I_RESET_M1X1(CpuState* cpu) { return stub(cpu, "I_RESET_M1X1", 0xFFA5, 0x808000, nullptr, 3); }
uint32_t I_IRQ_M0X0(CpuState* cpu) { return stub(cpu, "I_IRQ_M0X0", 0xFFA9, 0x80B88F, kIrqHandler, 0); }
uint32_t I_IRQ_M0X1(CpuState* cpu) { return stub(cpu, "I_IRQ_M0X1", 0xFFA9, 0x80B88F, kIrqHandler, 1); }
uint32_t I_IRQ_M1X0(CpuState* cpu) { return stub(cpu, "I_IRQ_M1X0", 0xFFA9, 0x80B88F, kIrqHandler, 2); }
uint32_t I_IRQ_M1X1(CpuState* cpu) { return stub(cpu, "I_IRQ_M1X1", 0xFFA9, 0x80B88F, kIrqHandler, 3); }
