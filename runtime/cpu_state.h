// The CPU register record that generated code, hand-written routines and the interpreter bridge
// share, and the console's 128 KiB work RAM.
//
// Work RAM lives here, in the runtime, because native code reaches it on nearly every access
// and must do so through one global without indirection. The console sits on a lower floor and
// may not include this header: the runtime hands g_ram to snes_create, and the console works on
// it through its own pointer (SnesConsole::wram).
#pragma once
#include <cstdint>

constexpr uint32_t kRamSize = 0x20000;

// Offset = (bank - $7E) x $10000 + address for banks $7E/$7F; offsets $0000-$1FFF are also
// reached from banks $00-$3F and $80-$BF.
extern uint8_t g_ram[kRamSize];

struct CpuState {
  uint16_t A;
  uint16_t X;
  uint16_t Y;
  uint16_t S;
  uint16_t D;
  uint8_t DB;
  uint8_t PB;
  // Size of the return address the running function's caller pushed: 2 after JSR, 3 after JSL,
  // 0 none; 1 is the old boolean form, still recognised by the call-stack code.
  uint8_t host_return_valid;
  uint8_t P;  // packed copy, rebuilt from the flag bytes when needed (interrupt entry, PHP)
  // One byte per flag, 0 or 1; these are authoritative. Xf and Df are the X and D flags (the
  // registers of the same letters come first).
  uint8_t M, Xf, E, N, V, Z, C, I, Df;
  uint8_t open_bus;  // the last byte that crossed the bus
  uint8_t* ram;
  uint64_t cycles;              // CPU cycles charged so far
  uint64_t master_clock;        // master clock of the CPU side; device catch-ups measure against it
  uint64_t instr_master_clock;  // master clock at the start of the interpreted instruction
};

void cpu_state_init(CpuState* state, uint8_t* ram);

// The packed P byte from the flag bytes.
uint8_t cpu_state_pack_p(const CpuState* state);
