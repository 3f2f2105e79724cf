#include "runtime/interp_fallback.h"

#include <cstdlib>

#include "common/diag.h"
#include "common/env.h"
#include "runtime/call_stack.h"
#include "runtime/coverage.h"
#include "runtime/cpu_state.h"
#include "runtime/scheduler.h"
#include "runtime/write_log.h"

uint32_t interp_fallback_count = 0;
uint64_t interp_fallback_capped = 0;

namespace {
DiagCap g_cap_call, g_cap_goto, g_cap_return, g_cap_dispatch;

// A bail is absorbed (the caller goes on as if the transfer completed), but it is never silent:
// a routine that did not finish leaves its work undone.
void report_capped(DiagCap* cap, const char* kind, uint32_t site, uint32_t target, uint16_t s) {
  interp_fallback_capped++;
  diag_capped(cap, "[interp_fallback]",
              "%s site=$%06X target=$%06X stopped at the step cap before returning; continuing as if returned (S=$%04X)",
              kind, site & 0xFFFFFF, target & 0xFFFFFF, s);
}

// Common frame: run the target as a fallback run; g > 1 passes an outer unwind count on.
struct FallbackOutcome {
  int result;
  uint32_t unwind;  // valid when handled
  bool handled;
};

uint8_t mode_bits(const CpuState* cpu) {
  return (uint8_t)((cpu->M ? 2 : 0) | (cpu->Xf ? 1 : 0) | (cpu->E ? 4 : 0));
}

// A scoped hand-over (the rest of a body) is no new site: its records name the target as the site
// and what the first interpreted step reached as the target, and it counts no entry.
FallbackOutcome run(CpuState* cpu, uint32_t site, uint32_t target, uint16_t s_exit, uint32_t* out_ret,
                    bool scoped = false) {
  interp_fallback_count++;
  const uint8_t bits = mode_bits(cpu);
  if (g_coverage_on && !scoped) coverage_discovery_row(site, target, bits, kSiteIndirectDispatch, -1);
  uint32_t out_pc = target;
  int g = interp_enter(cpu, target, s_exit, &out_pc, out_ret, kRunKindFallback, 0);
  if (g_coverage_on) {
    int outcome = (yield_pending() || sched_waiting) ? kOutcomeYielded : (g != 0 ? kOutcomeCompleted : kOutcomeBail);
    if (scoped) coverage_record_outcome(target, out_pc, bits, kSiteIndirectDispatch, outcome);
    else coverage_record_outcome(site, target, bits, kSiteIndirectDispatch, outcome);
  }
  if (yield_pending()) return {g, YIELD_UNWIND, true};
  if (g > 1) return {g, (uint32_t)(g - 2), true};
  return {g, 0, false};
}

// QUARTZLINE_WLOG_INTERP_TARGET (hexadecimal, read once): the writes of an interpreted hand-over
// to that target go to the per-call write log, to compare them with a native run of the same
// routine. -1: none; -2: not read yet.
long long g_wlog_target = -2;
long long wlog_interp_target() {
  if (g_wlog_target == -2) {
    const char* v = env_get("QUARTZLINE_WLOG_INTERP_TARGET");
    char* end = nullptr;
    unsigned long long n = v && *v ? std::strtoull(v, &end, 16) : 0;
    g_wlog_target = v && *v && end && *end == 0 ? (long long)(n & 0xFFFFFF) : -1;
  }
  return g_wlog_target;
}

uint32_t unwind_by_hrv(CpuState* cpu, int at_least) {
  int r = return_frame_by_hrv(cpu->S);
  return (uint32_t)(r < at_least ? at_least : r);
}
}  // namespace

uint32_t interp_call(CpuState* cpu, uint32_t target, uint32_t site, uint8_t kind, uint32_t* out_ret) {
  target &= 0xFFFFFF;
  uint16_t s_entry = cpu->S;
  uint16_t expected = (uint16_t)(s_entry + kind);
  FallbackOutcome o = run(cpu, site, target, s_entry, out_ret);
  if (o.handled) return o.unwind;
  if (o.result != 0) {
    if (cpu->S == expected) return 0;
    return unwind_by_hrv(cpu, 1);
  }
  report_capped(&g_cap_call, "interp_call", site, target, cpu->S);
  cpu->S = expected;
  return 0;
}

uint32_t interp_goto(CpuState* cpu, uint32_t target, uint32_t site, uint16_t s_restore) {
  target &= 0xFFFFFF;
  FallbackOutcome o = run(cpu, site, target, cpu->S, nullptr);
  if (o.handled) return o.unwind;
  if (o.result != 0) return 0;
  report_capped(&g_cap_goto, "interp_goto", site, target, cpu->S);
  cpu->S = s_restore;
  return 0;
}

uint32_t interp_return(CpuState* cpu, uint32_t target, uint32_t site) {
  target &= 0xFFFFFF;
  if (bounce_owner_depth > 0 && returns_to_bouncer()) {
    if (bounce_base <= 0 || !g_current_run.active || g_current_run.slice) return scheduler_yield(cpu, target);
    if ((int16_t)(uint16_t)(cpu->S - g_current_run.s_exit) <= 0) return scheduler_yield(cpu, target);
  }
  uint16_t s_entry = cpu->S;
  FallbackOutcome o = run(cpu, site, target, s_entry, nullptr);
  if (o.handled) return o.unwind;
  if (o.result != 0) return unwind_by_hrv(cpu, 1);
  report_capped(&g_cap_return, "interp_return", site, target, cpu->S);
  cpu->S = s_entry;
  return 0;
}

uint32_t interp_tail_jump(CpuState* cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t kind) {
  if (bounce_owner_depth > 0) return scheduler_yield(cpu, target & 0xFFFFFF);
  return interp_dispatch(cpu, target, site, entry_s, kind, 0);
}

uint32_t interp_dispatch(CpuState* cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t kind, int scoped) {
  target &= 0xFFFFFF;
  const bool logged = wlog_interp_target() == (long long)target && wlog_calls_left();
  if (logged) wlog_call_begin("interp:scoped_target");
  FallbackOutcome o = run(cpu, site, target, entry_s, nullptr, scoped != 0);
  if (logged) wlog_call_end();
  if (o.handled) return o.unwind;
  if (o.result != 0) {
    if (cpu->S == (uint16_t)(entry_s + kind)) return 0;
    int r = return_frame_by_hrv(cpu->S);
    return r < 0 ? 0 : (uint32_t)r;
  }
  report_capped(&g_cap_dispatch, "interp_dispatch", site, target, cpu->S);
  return abandon_balanced(cpu, site, entry_s, kind);
}

void interp_fallback_reset_for_tests() { g_wlog_target = -2; }
