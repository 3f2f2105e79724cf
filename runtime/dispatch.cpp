/*
 * Finds the native function for a computed control transfer by binary-searching the bound module's
 * entry table, which is sorted by 24-bit address, and choosing the slot that matches the current M
 * and X flags. A body in banks $7E/$7F runs only if the RAM guard passes: the live bytes are
 * hashed and compared with the recorded FNV value, and a mismatch or a missing record sends
 * control to the interpreter. When the exact address has no usable body, an address may borrow the
 * body of its twin with bank bit $80 flipped, provided both banks map the same cartridge bytes.
 * Call, jump and bounce log each attempt into a ring that dispatch_log_json reads back, and guard
 * failures are counted per site in g_guard_report.
 */
#include "runtime/dispatch.h"

#include <cstring>

#include "common/json_text.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_fallback.h"
#include "runtime/watchdog.h"

DispatchLog g_dispatch_log;
GuardReport g_guard_report;

namespace {
// Filled by the first dispatch_module lookup; dispatch_bind_module and the test reset replace it.
const ProgramModule* g_module = nullptr;
const Cartridge* g_cart = nullptr;
InterpHookFn g_interp_hook = nullptr;

// Index into DispatchEntry::variants: bit 1 is M and bit 0 is X. So M=1, X=0 gives 2, and both set
// gives 3.
inline int variant_of(const CpuState* cpu) { return ((cpu->M ? 1 : 0) << 1) | (cpu->Xf ? 1 : 0); }

// Banks that map the same ROM bytes may share one native function.
const Cartridge* current_cart() {
  // An explicitly set cartridge wins; otherwise the attached console's cartridge is used, but only
  // once ROM is loaded.
  if (g_cart) return g_cart;
  SnesConsole* console = bus_console();
  const Cartridge* cart = console ? console->cart : nullptr;
  return (cart && cart->rom) ? cart : nullptr;
}

bool same_rom(const Cartridge* cart, uint8_t bank_a, uint8_t bank_b, uint16_t addr) {
  const uint8_t* a = cart_rom_pointer(cart, bank_a, addr);
  const uint8_t* b = cart_rom_pointer(cart, bank_b, addr);
  // Both addresses must resolve to ROM; two null pointers would compare equal, so a null check
  // comes first.
  return a && a == b;
}

// Binary search over the guard records, which must be sorted by pc24 ascending; a missing module
// or table yields no record.
const RamGuardRecord* guard_lookup(const ProgramModule* m, uint32_t addr24) {
  if (!m || !m->guards) return nullptr;
  uint32_t lo = 0, hi = m->guard_count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    uint32_t a = m->guards[mid].pc24;
    if (a == addr24) return &m->guards[mid];
    if (a < addr24) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// Searches up to kGuardReportSites remembered sites linearly and returns the site's new failure
// count.
uint64_t guard_count_site(uint32_t addr24) {
  GuardReport& r = g_guard_report;
  for (int i = 0; i < r.sites; ++i)
    if (r.address[i] == addr24) return ++r.count[i];
  // An unseen site takes the next free slot and starts at count 1.
  if (r.sites < kGuardReportSites) {
    r.address[r.sites] = addr24;
    r.count[r.sites] = 1;
    return r.count[r.sites++];
  }
  // A full report counts every further site on the first site's counter.
  return ++r.count[0];
}

// The exact entry's slot when present and allowed by the guard.
RecompFunc exact_slot(CpuState* cpu, uint32_t addr24, const DispatchEntry** entry_out) {
  const DispatchEntry* e = dispatch_lookup(addr24);
  // The entry is reported even when no body is returned, so callers can tell "no entry" apart from
  // "entry, but variant missing or refused by the guard".
  if (entry_out) *entry_out = e;
  if (!e) return nullptr;
  RecompFunc f = e->variants[variant_of(cpu)];
  if (!f) return nullptr;
  // A guard refusal returns null, so the caller falls back exactly as it would for a missing
  // variant.
  return ram_guard_check(cpu, addr24) ? nullptr : f;
}
}  // namespace

void dispatch_bind_module(const ProgramModule* module) { g_module = module; }

const ProgramModule* dispatch_module() {
  // Tries the selected module, then "main". A null result leaves g_module null, so a later call
  // looks again after registration.
  if (g_module) return g_module;
  const ProgramModule* m = program_module_selected();
  if (!m) m = program_module_lookup("main");
  g_module = m;
  return m;
}

void dispatch_set_cartridge(const Cartridge* cart) { g_cart = cart; }

const DispatchEntry* dispatch_lookup(uint32_t addr24) {
  const ProgramModule* m = dispatch_module();
  if (!m || !m->entries) return nullptr;
  // Masking lets callers pass addresses with stray high bits.
  addr24 &= 0xFFFFFF;
  uint32_t lo = 0, hi = m->entry_count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    uint32_t k = m->entries[mid].pc24;
    if (k == addr24) return &m->entries[mid];
    if (k < addr24) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// Reads go through bus_read8, so the bytes hashed are the ones the program sees. The 16-bit
// address wraps within the bank: $7EFFFF with length 2 reads $7EFFFF, then $7E0000.
uint32_t ram_guard_hash(CpuState* cpu, uint32_t addr24, uint32_t length) {
  uint32_t h = 0x811C9DC5u;
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  for (uint32_t i = 0; i < length; ++i) {
    h ^= bus_read8(cpu, bank, (uint16_t)(addr + i));
    h *= 16777619u;
  }
  return h;
}

int ram_guard_check(CpuState* cpu, uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  uint8_t bank = (uint8_t)(addr24 >> 16);
  // Only code in the work RAM banks is guarded; every other bank passes without hashing.
  if (bank != 0x7E && bank != 0x7F) return 0;
  const RamGuardRecord* rec = guard_lookup(dispatch_module(), addr24);
  uint32_t got = 0;
  if (rec) {
    got = ram_guard_hash(cpu, addr24, rec->length);
    // A match means the live bytes still equal those the compiled body was built from.
    if (got == rec->expected_fnv) return 0;
  }
  uint64_t n = guard_count_site(addr24);
  // True only when n is a power of two, so a site that keeps failing prints on its 1st, 2nd, 4th,
  // 8th... failure rather than every time.
  if ((n & (n - 1)) == 0) {
    if (rec)
      std::fprintf(stderr,
                   "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot (expected FNV %08X, got "
                   "%08X); running interpreter floor [x%llu]\n",
                   addr24, rec->expected_fnv, got, (unsigned long long)n);
    else
      std::fprintf(stderr,
                   "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, running interpreter "
                   "floor [x%llu]\n",
                   addr24, (unsigned long long)n);
    std::fflush(stderr);
  }
  // Both a hash mismatch and a missing record refuse the native body.
  return 1;
}

int dispatch_mirror_ok(uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  const Cartridge* cart = current_cart();
  // Banks without bit $40 ($00-$3F, $80-$BF) at $8000-$FFFF. With no cartridge, the mirror is
  // assumed. With one, both banks must map the same ROM bytes, e.g. $01:8123 and $81:8123. Banks
  // $7E/$7F have bit $40 set, so they never take this branch.
  if (!(bank & 0x40) && addr >= 0x8000) {
    if (!cart) return 1;
    return same_rom(cart, bank, bank ^ 0x80, addr) ? 1 : 0;
  }
  // Any other address mirrors only on a HiROM board, in banks $40-$7D or $C0-$FD, and again only
  // when the ROM bytes match.
  if (!cart || cart->type != kCartHiRom) return 0;
  uint8_t low = bank & 0x7F;
  if (low < 0x40 || low > 0x7D) return 0;
  return same_rom(cart, bank, bank ^ 0x80, addr) ? 1 : 0;
}

RecompFunc dispatch_variant(CpuState* cpu, uint32_t addr24) { return exact_slot(cpu, addr24 & 0xFFFFFF, nullptr); }

int dispatch_has_body(CpuState* cpu, uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  if (exact_slot(cpu, addr24, nullptr)) return 1;
  // The flipped-bank lookup goes through dispatch_variant, so the guard also runs for the flipped
  // address.
  return (dispatch_mirror_ok(addr24) && dispatch_variant(cpu, addr24 ^ 0x800000)) ? 1 : 0;
}

uint8_t dispatch_inline_bytes(uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  const DispatchEntry* e = dispatch_lookup(addr24);
  // With no entry in either bank, the result is 0.
  if (!e && dispatch_mirror_ok(addr24)) e = dispatch_lookup(addr24 ^ 0x800000);
  return e ? e->inline_bytes : 0;
}

void dispatch_call(CpuState* cpu, uint32_t target, uint32_t return_site, uint8_t kind) {
  target &= 0xFFFFFF;
  // The widths are taken before the callee runs, so the log records the M and X in force at the
  // call.
  int vi = variant_of(cpu);
  RecompFunc f = exact_slot(cpu, target, nullptr);
  bool mirror = false;
  if (!f && dispatch_mirror_ok(target)) {
    f = dispatch_variant(cpu, target ^ 0x800000);
    if (f) {
      mirror = true;
      // A mirror hit is logged here with the mirror bit set, which is why the general log line
      // below skips it.
      dispatch_log_add(target, return_site, vi, 1, 1);
    }
  }
  if (!mirror) dispatch_log_add(target, return_site, vi, f ? 1 : 0, 0);
  if (!f) {
    // No native body: the interpreter runs the callee with the same return site and kind.
    interp_call(cpu, target, return_site, kind, nullptr);
    return;
  }
  uint8_t saved_pb = cpu->PB;
  // Kind 3 is the JSL form (three-byte return), so PB becomes the target bank while the callee
  // runs. PB is restored afterwards for every kind.
  if (kind == 3) cpu->PB = (uint8_t)(target >> 16);
  cpu->host_return_valid = kind;
  f(cpu);
  cpu->PB = saved_pb;
}

uint32_t dispatch_jump(CpuState* cpu, uint32_t target, uint16_t s_without_entry, uint32_t site) {
  target &= 0xFFFFFF;
  int vi = variant_of(cpu);
  const DispatchEntry* e = nullptr;
  // entry records whether any table entry exists, even when its variant is missing or the guard
  // refused it.
  RecompFunc f = exact_slot(cpu, target, &e);
  bool entry = e != nullptr;
  bool mirror = false;
  if (!f && dispatch_mirror_ok(target)) {
    // Here the mirror's slot is read directly, and an entry in the mirror bank counts as an entry
    // even without this variant.
    const DispatchEntry* m = dispatch_lookup(target ^ 0x800000);
    if (m) {
      entry = true;
      f = m->variants[vi];
      mirror = f != nullptr;
    }
  }
  dispatch_log_add(target, site, vi, f ? 1 : 0, mirror ? 1 : 0);
  // PB takes the target bank on every path, including the path where nothing runs.
  cpu->PB = (uint8_t)(target >> 16);
  if (f) {
    cpu->host_return_valid = 0;
    return f(cpu);
  }
  // An entry exists but has no usable body: the interpreter continues at the target.
  if (entry) {
    cpu->host_return_valid = 0;
    return interp_goto(cpu, target, site, s_without_entry);
  }
  // No entry in either bank: S is set to the caller-supplied value without the entry, and the
  // function returns 0.
  cpu->S = s_without_entry;
  return 0;
}

uint32_t dispatch_bounce(CpuState* cpu, uint32_t target, uint8_t hrv) {
  target &= 0xFFFFFF;
  int vi = variant_of(cpu);
  RecompFunc f = exact_slot(cpu, target, nullptr);
  bool mirror = false;
  if (!f && dispatch_mirror_ok(target)) {
    f = dispatch_variant(cpu, target ^ 0x800000);
    mirror = f != nullptr;
  }
  // Bounces have no call site, so the source is logged as $FFFFFF.
  dispatch_log_add(target, 0xFFFFFF, vi, f ? 1 : 0, mirror ? 1 : 0);
  // No body: the function returns 0 and leaves host_return_valid untouched.
  if (!f) return 0;
  cpu->host_return_valid = hrv;
  return f(cpu);
}

// Names the first check that would stop dispatch, in the order entry, variant, bank, guard record,
// hash. variant_index is masked to 0-3.
const char* dispatch_fallback_reason(uint32_t addr24, int variant_index) {
  addr24 &= 0xFFFFFF;
  const DispatchEntry* e = dispatch_lookup(addr24);
  if (!e && dispatch_mirror_ok(addr24)) e = dispatch_lookup(addr24 ^ 0x800000);
  if (!e) return "missing_entry";
  if (!e->variants[variant_index & 3]) return "missing_exact_variant";
  if (addr24 < 0x7E0000 || addr24 > 0x7FFFFF) return "compiled_entry_available_check_policy";
  const RamGuardRecord* rec = guard_lookup(dispatch_module(), addr24);
  if (!rec) return "ram_guard_missing";
  // Hash the live work RAM directly: this is a report, not an access of the running program.
  uint32_t h = 0x811C9DC5u;
  // base is the g_ram offset. The bank bit is kept and the low 16 bits wrap as in ram_guard_hash:
  // $7FFFFF plus one reads offset $10000.
  uint32_t base = addr24 - 0x7E0000;
  uint32_t bank_base = base & 0x10000;
  for (uint32_t i = 0; i < rec->length; ++i) {
    h ^= g_ram[bank_base | ((base + i) & 0xFFFF)];
    h *= 16777619u;
  }
  return h != rec->expected_fnv ? "ram_guard_mismatch" : "compiled_entry_available_check_policy";
}

void dispatch_log_add(uint32_t pc24, uint32_t source, int variant_index, int found, int mirror) {
  DispatchLog& log = g_dispatch_log;
  // Ring slot is total mod 1024, so the 1025th event overwrites the first, while total keeps
  // counting.
  DispatchLogEvent& ev = log.events[log.total % kDispatchLogSize];
  ev.pc24 = pc24 & 0xFFFFFF;
  ev.source_pc24 = source & 0xFFFFFF;
  ev.func = last_recomp_func;
  ev.mx = (uint8_t)variant_index;
  ev.found = found ? 1 : 0;
  ev.mirror = mirror ? 1 : 0;
  ev.zero = 0;
  ev.frame = g_frame_counter;
  log.total++;
  if (found) log.found_count++;
  else log.missing_count++;
}

void dispatch_log_json(FILE* f) {
  const DispatchLog& log = g_dispatch_log;
  // Prints at most the last 1024 events, oldest first; i is each event's absolute index.
  uint32_t shown = log.total < kDispatchLogSize ? log.total : kDispatchLogSize;
  std::fprintf(f, "  \"dispatch_log\": {\"total\": %u, \"shown\": %u, \"events\": [", log.total, shown);
  char name[256];  // a call-stack name's room in the report
  for (uint32_t n = 0; n < shown; ++n) {
    uint32_t i = log.total - shown + n;
    const DispatchLogEvent& ev = log.events[i % kDispatchLogSize];
    std::fprintf(f,
                 "%s{\"i\":%u,\"pc24\":%u,\"source_pc24\":%u,\"func\":\"%s\",\"mx\":%u,\"found\":%u,\"mirror\":%u,"
                 "\"frame\":%u}",
                 n ? "," : "", i, ev.pc24, ev.source_pc24, json_escape(ev.func ? ev.func : "(none)", name, sizeof name),
                 ev.mx, ev.found, ev.mirror, ev.frame);
  }
  std::fprintf(f, "]},\n");
}

// Installing null turns the hook off.
void interp_hook_set(InterpHookFn fn) { g_interp_hook = fn; }
void interp_hook_call(CpuState* cpu) {
  if (g_interp_hook) g_interp_hook(cpu);
}

// The interpreter hook is left installed.
void dispatch_reset_for_tests() {
  std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
  std::memset(&g_guard_report, 0, sizeof g_guard_report);
  g_module = nullptr;
  g_cart = nullptr;
}
