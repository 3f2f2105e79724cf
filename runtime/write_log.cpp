/*
 * Keeps two optional logs of memory writes, each switched on by environment settings that are read
 * on first use. Native bus writes arrive through wlog_bus_write. It reads the address log's
 * settings on first use, writes a line for each write inside the address window, and passes the
 * write on to the per-call log. Every state change ends in rearm, which recomputes wlog_bus_armed
 * so the bus only calls in while one of the logs may want a write. The call stack's push hook arms
 * the per-call log for the first matching function, and the pop hook at that same depth ends it.
 * The address log can also end the process when a chosen RAM byte is written with a large enough
 * value.
 */
#include "runtime/write_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/interp_bridge.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"

namespace {

// kUnread means the settings have not been read yet; the first write or hook call that sees it
// runs wlog_addr_init.
enum : uint8_t { kUnread = 0, kOff = 1, kOn = 2 };

// low and high bound the window inclusively; count keeps rising past cap, so lines stop after cap
// writes inside the window; halt_offset is a g_ram offset.
struct AddrLog {
  uint8_t state;
  uint16_t low, high;
  FILE* file;
  uint64_t cap;
  uint64_t count;
  bool state_dump;
  long halt_offset;  // -1 none
  unsigned halt_min;
};
AddrLog g_addr = {kUnread, 0, 0, nullptr, 2000000, 0, false, -1, 0};

struct CallLog {
  bool opened;
  FILE* file;
  int max_calls;
  int completed;
  CpuState snap;
  char name[80];
  bool started, logging, header;
};
CallLog g_call = {false, nullptr, 3, 0, {}, {}, false, false, false};

// kUnread counts as armed, so the bus's first write still reaches wlog_bus_write and triggers the
// settings read.
void rearm() { wlog_bus_armed = g_addr.state != kOff || (g_call.logging && g_call.file); }

// The per-call log is armed from the call stack's push and ended by the pop of the armed frame.
int g_armed_depth = -1;

void push_hook(const char* name, int depth) {
  // Only one frame is armed at a time, so a matching call nested inside an armed one is ignored.
  if (g_armed_depth >= 0 || !name || !wlog_calls_left()) return;
  const char* prefix = wlog_func_prefix();
  // Compares only the prefix's length: with the default prefix, "vram_payload_handler_M1X1"
  // matches.
  if (std::strncmp(name, prefix, std::strlen(prefix)) != 0) return;
  g_armed_depth = depth;
  wlog_call_begin(name);
}

void pop_hook(int depth) {
  if (depth != g_armed_depth) return;
  g_armed_depth = -1;
  wlog_call_end();
}

// Installs both hooks during static initialisation, before any call is pushed.
const bool g_hooks_installed = [] {
  call_stack_wlog_push_hook = push_hook;
  call_stack_wlog_pop_hook = pop_hook;
  return true;
}();

// Direct-page reads wrap at 16 bits within bank 0.
uint8_t dp8(uint16_t off) { return bus_read8(&g_cpu, 0, (uint16_t)(g_cpu.D + off)); }
uint16_t dp16(uint16_t off) { return bus_read16(&g_cpu, 0, (uint16_t)(g_cpu.D + off)); }

}  // namespace

uint8_t wlog_bus_armed = 1;

void wlog_bus_write(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  if (g_addr.state == kUnread) wlog_addr_init();
  if (g_addr.state == kOn) wlog_addr(bank, addr, value, width, nullptr);
  if (wlog_call_logging()) wlog_call_line(bank, addr, value, width);
  rearm();
}

void wlog_addr_init() {
  g_addr.state = kOff;
  const char* window = env_get("QUARTZLINE_WLOG_ADDR");
  unsigned lo = 0, hi = 0;
  char path[512] = {};
  // Expects "lo:hi:path" with hex bounds; for example "0100:01FF:w.log" logs $0100-$01FF. The file
  // is unbuffered so each line reaches it as soon as it is written.
  if (window && std::sscanf(window, "%x:%x:%511[^\n]", &lo, &hi, path) == 3 && path[0]) {
    g_addr.file = std::fopen(path, "w");
    if (g_addr.file) {
      std::setvbuf(g_addr.file, nullptr, _IONBF, 0);
      g_addr.low = (uint16_t)lo;
      g_addr.high = (uint16_t)hi;
      g_addr.state = kOn;
    }
  }
  const char* cap = env_get("QUARTZLINE_WLOG_ADDR_CAP");
  // Base 0 accepts decimal, 0x-prefixed hex or leading-zero octal.
  if (cap && *cap) g_addr.cap = std::strtoull(cap, nullptr, 0);
  g_addr.state_dump = env_present("QUARTZLINE_WLOG_STATE");
  const char* halt = env_get("QUARTZLINE_WLOG_ADDR_HALT");
  unsigned off = 0, min = 0;
  if (halt && std::sscanf(halt, "%x:%x", &off, &min) == 2) {
    g_addr.halt_offset = (long)off;
    g_addr.halt_min = min;
  }
  rearm();
}

long wlog_ram_offset(uint8_t bank, uint16_t addr) {
  // For example, bank $7F at $0010 gives $10010, and bank $00 at $1FFF gives $1FFF.
  if (bank == 0x7E) return addr;
  if (bank == 0x7F) return 0x10000L + addr;
  if ((bank < 0x40 || (bank >= 0x80 && bank < 0xC0)) && addr < 0x2000) return addr;
  return -1;
}

void wlog_addr(uint8_t bank, uint16_t addr, uint16_t value, int width, const char* via) {
  if (g_addr.state == kUnread) wlog_addr_init();
  if (g_addr.state != kOn || addr < g_addr.low || addr > g_addr.high) return;
  uint64_t before = g_addr.count++;
  // After the cap, both the line and the halt check are skipped.
  if (before >= g_addr.cap) return;
  FILE* f = g_addr.file;
  const char* func = last_recomp_func ? last_recomp_func : "?";
  std::fprintf(f, "f%-6d %02X:%04X=%0*X w%d %s%s%s", (int)g_frame_counter, bank, addr, 2 * width,
               width == 1 ? value & 0xFF : value, width, func, via ? " via=" : "", via ? via : "");
  if (g_addr.state_dump) {
    const CpuState& c = g_cpu;
    std::fprintf(f,
                 " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X p34=%02X%04X p38=%04X p3C=%04X "
                 "p3E=%04X p42=%02X p46=%02X p4A=%02X p4E=%02X p52=%02X p53=%02X p54=%04X p56=%02X p57=%02X",
                 c.A, c.X, c.Y, c.S, c.D, c.DB, c.M, c.Xf, interp_ipc, dp8(0x36), dp16(0x34), dp16(0x38), dp16(0x3C),
                 dp16(0x3E), dp8(0x42), dp8(0x46), dp8(0x4A), dp8(0x4E), dp8(0x52), dp8(0x53), dp16(0x54), dp8(0x56),
                 dp8(0x57));
  }
  std::fputc('\n', f);
  if (g_addr.halt_offset < 0) return;
  long at = wlog_ram_offset(bank, addr);
  uint8_t byte;
  // A 16-bit write covers two bytes: with halt_offset $0101, writing $3412 to $7E:0100 tests the
  // high byte $34.
  if (at >= 0 && at == g_addr.halt_offset) byte = (uint8_t)value;
  else if (at >= 0 && width == 2 && at + 1 == g_addr.halt_offset) byte = (uint8_t)(value >> 8);
  else return;
  if (byte < g_addr.halt_min) return;
  std::fprintf(stderr, "[wlog_addr] HALT: write of %02X to g_ram[%04lX] at frame=%d func=%s IPC=%06X -- exiting for post-mortem\n",
               byte, g_addr.halt_offset, (int)g_frame_counter, func, interp_ipc);
  recent_steps_print(512, stderr);
  std::fflush(nullptr);
  std::exit(42);
}

// An unread state falls through, so wlog_addr reads the settings; offsets from $10000 up keep
// their low 16 bits under bank $7F.
void wlog_addr_hook(uint32_t offset, uint8_t value, const char* tag) {
  if (g_addr.state == kOff) return;
  wlog_addr(offset < 0x10000 ? 0x7E : 0x7F, (uint16_t)offset, value, 1, tag);
}

void wlog_open() {
  if (g_call.opened) return;
  g_call.opened = true;
  const char* path = env_get("QUARTZLINE_WLOG");
  if (path && *path) g_call.file = std::fopen(path, "w");
  const char* max = env_get("QUARTZLINE_WLOG_MAXCALLS");
  // atoi turns a non-numeric value into 0, which lets no call be logged.
  if (max) g_call.max_calls = std::atoi(max);
}

int wlog_calls_left() {
  if (!g_call.opened) wlog_open();
  return g_call.file && g_call.completed < g_call.max_calls ? 1 : 0;
}

const char* wlog_func_prefix() {
  // Read once per process; wlog_reset_for_tests does not clear this cache.
  static const char* prefix = [] {
    const char* v = env_get("QUARTZLINE_WLOG_FUNC_PREFIX");
    return v && *v ? v : "vram_payload_handler_M";
  }();
  return prefix;
}

void wlog_call_begin(const char* name) {
  if (g_call.completed >= g_call.max_calls) {
    g_call.logging = false;
    return;
  }
  // The entry registers are kept for the header, which is written only when the first write
  // arrives.
  g_call.snap = g_cpu;
  std::snprintf(g_call.name, sizeof g_call.name, "%s", name ? name : "?");
  g_call.started = true;
  g_call.logging = true;
  g_call.header = false;
  rearm();
}

bool wlog_call_logging() { return g_call.logging && g_call.file; }

void wlog_call_line(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  if (!wlog_call_logging()) return;
  const CpuState& s = g_call.snap;
  if (!g_call.header) {
    g_call.header = true;
    std::fprintf(g_call.file, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n", g_call.completed,
                 g_call.name, s.A, s.X, s.Y, s.M & 1, s.Xf & 1, s.DB, s.PB);
  }
  std::fprintf(g_call.file, "%02X:%04X=%0*X w%d\n", bank, addr, 2 * width, width == 1 ? value & 0xFF : value, width);
}

void wlog_call_end() {
  g_call.started = false;
  g_call.logging = false;
  rearm();
  // A call that made no writes leaves no lines and does not count toward max_calls.
  if (!g_call.header || !g_call.file) return;
  const CpuState& c = g_cpu;
  g_call.completed++;
  std::fprintf(g_call.file, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n", g_call.completed, c.A, c.X, c.Y,
               c.M & 1, c.Xf & 1, c.DB);
  std::fflush(g_call.file);
  g_call.header = false;
}

void wlog_reset_for_tests() {
  if (g_addr.file) std::fclose(g_addr.file);
  g_addr = AddrLog{kUnread, 0, 0, nullptr, 2000000, 0, false, -1, 0};
  if (g_call.file) std::fclose(g_call.file);
  g_call = CallLog{false, nullptr, 3, 0, {}, {}, false, false, false};
  g_armed_depth = -1;
  wlog_bus_armed = 1;
  call_stack_wlog_push_hook = push_hook;
  call_stack_wlog_pop_hook = pop_hook;
}
