// The game's exit at the end of the credits ($80:9F17) as the port plays it: the game restarts
// at the end of the frame. On its own, with nothing of the port's state, so that the translated
// credits can be run to their exit with the port's own exit in a table of their own.
#include "port/game_hooks.h"
#include "runtime/cpu_state.h"
#include "src/gen/kit/frame.h"
#include "src/gen/kit/status.h"

int32_t restart_request = 0;

uint32_t port_credits_exit(CpuState* cpu) {
  restart_request = 1;
  cpu_pack_p(cpu);
  cpu->P |= 0x20;
  cpu_unpack_p(cpu);
  cpu->S = (uint16_t)(cpu->S + 2);
  kit_charge(cpu, 9);
  return 0;
}
