/*
 * Keeps a shadow call stack of recompiled and interpreted routines. Each push records a name, the
 * stack pointer at entry, a frame-size hint from host_return_valid and a live flag, and each pop
 * drops the innermost record. return_frame_search and return_frame_by_hrv find which recorded
 * frame a stack pointer returns to and how many frames that unwinds. Tail calls hand entry values
 * through tail_frame_pass and then tail_frame_adopt. Pushes beyond kCallStackCap are only counted,
 * and pops consume that count first.
 */
#include "runtime/call_stack.h"

#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "runtime/cpu_state.h"
#include "runtime/watchdog.h"

CpuState g_cpu;
RecompCallStackRecord RecompCallStack;
const char* last_recomp_func = "(none)";
AbandonTable g_abandons;
void (*call_stack_wlog_push_hook)(const char* name, int depth) = nullptr;
void (*call_stack_wlog_pop_hook)(int depth) = nullptr;

namespace {

// Ancestor-trap switch, parsed once: names to watch and an optional frame range.
struct TrapAncestor {
  // Holds up to 16 comma-separated substrings, each cut to 63 characters; empty pieces between
  // commas are skipped.
  bool loaded;
  int count;
  char subs[16][64];
  bool ranged;
  int lo, hi;
};
TrapAncestor g_trap;

void trap_load() {
  g_trap.loaded = true;
  g_trap.count = 0;
  g_trap.ranged = false;
  const char* v = env_get("QUARTZLINE_TRAP_ANCESTOR");
  if (v) {
    const char* p = v;
    while (*p && g_trap.count < 16) {
      const char* comma = std::strchr(p, ',');
      size_t n = comma ? (size_t)(comma - p) : std::strlen(p);
      if (n > 0) {
        size_t k = n > 63 ? 63 : n;
        std::memcpy(g_trap.subs[g_trap.count], p, k);
        g_trap.subs[g_trap.count][k] = 0;
        g_trap.count++;
      }
      if (!comma) break;
      p = comma + 1;
    }
  }
  const char* r = env_get("QUARTZLINE_TRAP_ANCESTOR_FRAMES");
  int lo = 0, hi = 0;
  // The frame range applies only when both numbers parse, as in 100-200.
  if (r && std::sscanf(r, "%d-%d", &lo, &hi) == 2) {
    g_trap.ranged = true;
    g_trap.lo = lo;
    g_trap.hi = hi;
  }
}

void push_frame(const char* name, uint8_t live) {
  RecompCallStackRecord& cs = RecompCallStack;
  last_recomp_func = name;
  // At the cap, a push either aborts under the switch or only raises overflow, leaving the
  // recorded frames unchanged. last_recomp_func is updated either way.
  if (cs.depth >= kCallStackCap) {
    if (env_present("QUARTZLINE_STACK_CAP_ABORT")) {
      std::fprintf(stderr, "\n[recomp-stack-cap] next=%s depth=%d\n", name ? name : "(null)", cs.depth);
      call_stack_print(stderr);
      std::fflush(stderr);
      std::abort();
    }
    cs.overflow++;
    return;
  }
  int d = cs.depth;
  cs.name[d] = name;
  cs.depth = d + 1;
  if (call_stack_wlog_push_hook) call_stack_wlog_push_hook(name, d);
  uint8_t hrv = g_cpu.host_return_valid;
  // Only 2 and 3 are kept as frame sizes; any other value, 1 included, records 0.
  cs.hrv[d] = (hrv == 2 || hrv == 3) ? hrv : 0;
  cs.entry_s[d] = g_cpu.S;
  cs.live[d] = live;
  cs.tail[d] = 0;
  cs.wrapper[d] = 0;
}

int search(uint16_t s, bool by_hrv) {
  const RecompCallStackRecord& cs = RecompCallStack;
  int depth = cs.depth;
  // Returns -1 with fewer than two frames or with a depth beyond the record.
  if (depth < 2 || depth > kCallStackCap) return -1;
  // The innermost frame is never matched. The count skips tail frames and frames whose caller is a
  // wrapper: with depth 4, a match at 1 and tail[3] set, the count is 1.
  for (int i = depth - 2; i >= 0; --i) {
    uint16_t at = by_hrv ? (uint16_t)(cs.entry_s[i] + cs.hrv[i]) : cs.entry_s[i];
    if (cs.live[i] != 1 || at != s) continue;
    int count = 0;
    for (int j = i + 1; j < depth; ++j)
      if (!cs.tail[j] && !cs.wrapper[j - 1]) count++;
    return count;
  }
  return -1;
}

void trap_report(uint16_t s, int count) {
  // Loaded on first report, and reloaded only after call_stack_reset_for_tests clears loaded.
  if (!g_trap.loaded) trap_load();
  if (g_trap.count == 0) return;
  const RecompCallStackRecord& cs = RecompCallStack;
  int frame = (int)g_frame_counter;
  if (g_trap.ranged && (frame < g_trap.lo || frame > g_trap.hi)) return;
  // Prints only when some recorded frame's name contains a watched substring, and only inside the
  // frame range if one was given.
  bool hit = false;
  for (int i = 0; i < cs.depth && i < kCallStackCap && !hit; ++i)
    for (int k = 0; k < g_trap.count && !hit; ++k)
      if (cs.name[i] && std::strstr(cs.name[i], g_trap.subs[k])) hit = true;
  if (!hit) return;
  std::fprintf(stderr, "[trap-anc] f%d ret_s=$%04X top=%d -> skip=%d\n", frame, s, cs.depth, count);
  int top = cs.depth > kCallStackCap ? kCallStackCap : cs.depth;
  for (int i = top - 1; i >= 0; --i)
    std::fprintf(stderr, "    [%2d] entry_s=$%04X hrv=%u %s%s%s%s\n", i, cs.entry_s[i], cs.hrv[i],
                 cs.name[i] ? cs.name[i] : "?", cs.tail[i] ? " (tail)" : "", i == top - 1 ? "   <- innermost" : "",
                 (s != 0 && cs.entry_s[i] == s) ? "   <== MATCH" : "");
  std::fflush(stderr);
}

}  // namespace

void call_stack_push(const char* name) { push_frame(name, 1); }
void call_stack_push_interp(const char* name) { push_frame(name, 0); }

void call_stack_pop() {
  RecompCallStackRecord& cs = RecompCallStack;
  if (cs.overflow > 0) {
    // This pop matches a push refused at the cap: the recorded frames stay.
    cs.overflow--;
  } else if (cs.depth > 0) {
    if (call_stack_wlog_pop_hook) call_stack_wlog_pop_hook(cs.depth - 1);
    cs.depth--;
  }
  // Names the new innermost frame, or (none) when the record is empty.
  last_recomp_func = cs.depth > 0 ? cs.name[cs.depth - 1] : "(none)";
}

void call_stack_pop_yield() { call_stack_pop(); }

void call_stack_clear() {
  RecompCallStack.depth = 0;
  RecompCallStack.overflow = 0;
  RecompCallStack.pending_tail = 0;
}

void tail_frame_pass(uint16_t entry_s, uint8_t hrv) {
  RecompCallStack.pending_entry_s = entry_s;
  RecompCallStack.pending_hrv = hrv;
  RecompCallStack.pending_tail = 1;
}

int tail_frame_adopt(uint16_t* out_entry_s, uint8_t* out_hrv) {
  RecompCallStackRecord& cs = RecompCallStack;
  bool outputs = out_entry_s || out_hrv;
  int top = cs.depth - 1;
  // A frame refused at the cap is not the recorded innermost one: leave the record alone.
  bool own_frame = top >= 0 && cs.overflow == 0;
  // Called without outputs, this marks the innermost recorded frame not live, so searches skip it,
  // even when no tail is pending.
  if (!outputs && own_frame) cs.live[top] = 0;
  // A pending tail is consumed once: the outputs receive its values and the innermost frame is
  // marked tail, which search leaves out of its count.
  if (!cs.pending_tail) return 0;
  if (out_entry_s) *out_entry_s = cs.pending_entry_s;
  if (out_hrv) *out_hrv = cs.pending_hrv;
  cs.pending_tail = 0;
  if (own_frame) cs.tail[top] = 1;
  return 1;
}

void call_stack_mark_wrapper() {
  RecompCallStackRecord& cs = RecompCallStack;
  // The frame above this one is not counted by search.
  if (cs.depth >= 1 && cs.overflow == 0) cs.wrapper[cs.depth - 1] = 1;
}

int return_frame_search(uint16_t s) {
  int count = search(s, false);
  trap_report(s, count);
  return count;
}

int return_frame_by_hrv(uint16_t s) { return search(s, true); }

uint32_t abandon_balanced(CpuState* cpu, uint32_t site, uint16_t entry_s, uint8_t hrv) {
  AbandonTable& t = g_abandons;
  site &= 0xFFFFFF;
  // A value of 1 carries no frame size, so it is reported once and treated as 0.
  if (hrv == 1) {
    if (!t.legacy_reported) {
      t.legacy_reported = 1;
      std::fprintf(stderr,
                   "[abandon_balanced] LEGACY hrv==1 seen at $%06X (S=$%04X entry_s=$%04X) \u2014 a host_return_valid "
                   "setter still writes boolean 1; frame size unknown, restoring entry baseline only\n",
                   site, cpu->S, entry_s);
    }
    hrv = 0;
  }
  t.total_hits++;
  AbandonSite* rec = nullptr;
  for (int i = 0; i < t.distinct; ++i)
    if (t.sites[i].site == site) {
      rec = &t.sites[i];
      break;
    }
  // The first kAbandonSites distinct sites each get a record and a one-time report; later new
  // sites only raise overflowed_hits.
  if (!rec && t.distinct < kAbandonSites) {
    rec = &t.sites[t.distinct++];
    rec->site = site;
    rec->hits = 0;
    rec->first_frame = g_frame_counter;
    std::fprintf(stderr,
                 "[unresolved-abandon] first hit site=$%06X frame=%d entry_s=$%04X hrv=%u (handler side effects "
                 "SKIPPED \u2014 authorize this dispatch)\n",
                 site, (int)g_frame_counter, entry_s, hrv);
  }
  if (rec) {
    rec->hits++;
    rec->last_frame = g_frame_counter;
    rec->last_hrv = hrv;
  } else {
    t.overflowed_hits++;
  }
  // S goes back to the entry value plus the frame size. Nothing else of the dispatch happens here,
  // and 0 is returned.
  cpu->S = (uint16_t)(entry_s + hrv);
  return 0;
}

void call_stack_print(FILE* f) {
  const RecompCallStackRecord& cs = RecompCallStack;
  std::fprintf(f, "Recomp call stack (%d deep):\n", cs.depth);
  for (int i = cs.depth - 1, n = 0; i >= 0; --i, ++n) std::fprintf(f, "  [%d] %s\n", n, cs.name[i] ? cs.name[i] : "?");
}

void unresolved_abandons_json(FILE* f) {
  const AbandonTable& t = g_abandons;
  std::fprintf(f,
               "  \"unresolved_abandons\": {\n    \"total_hits\": %llu,\n    \"distinct_sites\": %d,\n"
               "    \"overflowed_hits\": %llu,\n    \"sites\": [",
               (unsigned long long)t.total_hits, t.distinct, (unsigned long long)t.overflowed_hits);
  // A comma precedes each entry after the first, keeping the array valid JSON.
  for (int i = 0; i < t.distinct; ++i) {
    const AbandonSite& s = t.sites[i];
    std::fprintf(f,
                 "%s\n      {\"site\": \"0x%06X\", \"hits\": %llu, \"first_frame\": %d, \"last_frame\": %d, "
                 "\"last_hrv\": %u}",
                 i ? "," : "", s.site, (unsigned long long)s.hits, (int)s.first_frame, (int)s.last_frame, s.last_hrv);
  }
  std::fprintf(f, "\n    ]\n  },\n");
}

void stack_balance_json(FILE* f) {
  std::fprintf(f, "  \"stack_balance\": [],\n");
  std::fprintf(f, "  \"stack_balance_disabled\": true,\n");
}

void call_stack_reset_for_tests() {
  std::memset(&g_abandons, 0, sizeof g_abandons);
  std::memset(&RecompCallStack, 0, sizeof RecompCallStack);
  // Clearing loaded makes the next trap report reread the environment.
  g_trap.loaded = false;
  last_recomp_func = "(none)";
}
