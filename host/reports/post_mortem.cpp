/*
 * Keeps a ring of timestamped host log lines and writes a JSON post-mortem report, either when
 * called or from a fatal-signal handler. host_log and host_log_fatal fill the ring under
 * g_log_lock. post_mortem builds the report in memory section by section: build, OS, SDL, loaded
 * modules, breadcrumbs, signal details, emulator status, CPU and work RAM, recompiled call stack,
 * runtime sections, then threads. It then replaces last_run_report.json in one step, and after a
 * crash or a recorded fatal it copies the result to a timestamped file. crash_handlers_install
 * routes SIGSEGV, SIGBUS, SIGILL and SIGFPE to fault_handler, which calls post_mortem with bounded
 * lock waits so a lock held by the interrupted code cannot hang the dying process.
 */
#include "host/reports/post_mortem.h"

#include "common/json_text.h"
#include "host/config/host_env.h"
#include "host/startup/desktop_main.h"
#include "host/startup/fatal.h"
#include "platform/fs.h"
#include "common/capped_read.h"
#include "platform/sdl_adapter.h"
#include "runtime/bus.h"
#include "runtime/call_stack.h"
#include "runtime/coverage.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/journals.h"
#include "runtime/watchdog.h"

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Ring capacity: the 161st line overwrites the first, so a report shows at most the last 160
// lines.
constexpr int kLogEntries = 160;
constexpr int kLogMessage = 192;  // 191 characters and the terminator
constexpr const char* kReportName = "last_run_report.json";
constexpr const char* kReportFolder = ".";
// How long a fault handler waits for a lock the interrupted code may hold.
constexpr long kBoundedWaitMs = 1000;

// t_ms counts milliseconds since the first host_log call, not since the process started.
struct LogEntry {
  uint32_t t_ms;
  char msg[kLogMessage];
};

// write_idx counts every line ever logged and is never wrapped, so the slot for a line is
// write_idx % kLogEntries. fatal holds the text of the latest host_log_fatal call, and fatal_set
// marks that it is valid.
struct HostLogRing {
  LogEntry entries[kLogEntries];
  uint32_t write_idx;
  bool started;
  uint64_t first_ns;
  char fatal[512];
  bool fatal_set;
};
// Zero-initialised as a global, so started and fatal_set begin false; post_mortem_reset_for_tests
// clears it again.
HostLogRing g_log;
pthread_mutex_t g_log_lock = PTHREAD_MUTEX_INITIALIZER;
// Serialises whole post_mortem calls, so two reports never interleave in memory or on disk.
pthread_mutex_t g_report_lock = PTHREAD_MUTEX_INITIALIZER;

char g_game[64] = "unknown";
char g_version[64] = "dev";

// Whole nanoseconds on a clock that never steps back, e.g. 2 s and 5 ns gives 2000000005.
uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// True when the lock was taken. Bounded waits give up after kBoundedWaitMs: the caller goes on
// without the lock rather than hang a crashing process.
bool lock_take(pthread_mutex_t* m, bool bounded) {
  // Unbounded callers wait as long as it takes and get false only if the lock call itself fails.
  if (!bounded) return pthread_mutex_lock(m) == 0;
  timespec until;
  // pthread_mutex_timedlock takes an absolute CLOCK_REALTIME deadline, so the wait is added to the
  // current time: 1000 ms becomes 1 s and 0 ns.
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += kBoundedWaitMs / 1000;
  until.tv_nsec += (kBoundedWaitMs % 1000) * 1000000;
  // Carries a nanosecond overflow into seconds, because the deadline must keep tv_nsec below one
  // billion.
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec++;
    until.tv_nsec -= 1000000000;
  }
  return pthread_mutex_timedlock(m, &until) == 0;
}

const char* esc(const char* text, char* out, size_t n) { return json_escape(text, out, n); }

// On a failed UTC conversion, or text that does not fit in n, the output is left empty and the
// result is false.
bool utc_text(char* out, size_t n, const char* format) {
  time_t now = time(nullptr);
  struct tm tm;
  if (!gmtime_r(&now, &tm) || strftime(out, n, format, &tm) == 0) {
    out[0] = 0;
    return false;
  }
  return true;
}

// host_report has already cut the names to 63 characters; the 128-byte buffers leave room for
// escaping.
void build_json(FILE* f) {
  char game[128], version[128];
  // No executable-header link stamp on this platform.
  fprintf(f, "  \"build\": {\"game\": \"%s\", \"version\": \"%s\", \"pe_timestamp\": %u},\n",
          esc(g_game, game, sizeof(game)), esc(g_version, version, sizeof(version)), 0u);
}

// For example "i686" starts with 'i' and contains "86", giving 0; any machine string not matched
// gives 0xFFFF.
unsigned arch_code(const char* machine) {
  // The processor-architecture codes the report format uses: 9 x86-64, 12 ARM64, 0 x86.
  if (!strcmp(machine, "x86_64")) return 9;
  if (!strcmp(machine, "aarch64")) return 12;
  if (machine[0] == 'i' && strstr(machine, "86")) return 0;
  return 0xFFFF;
}

void cpu_brand(char* out, size_t n) {
  out[0] = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // Leaf 0x80000000 reports the highest extended leaf; the brand string needs leaves up to
  // 0x80000004, otherwise the brand stays empty.
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000004u) return;
  char brand[49] = {};
  // Three leaves of 16 register bytes each give the 48-character brand; the 49th byte keeps it
  // terminated.
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    __get_cpuid(0x80000002u + leaf, &a, &b, &c, &d);
    unsigned regs[4] = {a, b, c, d};
    memcpy(brand + 16 * leaf, regs, 16);
  }
  snprintf(out, n, "%s", brand);
#else
  (void)n;
#endif
}

void os_json(FILE* f) {
  struct utsname u;
  unsigned long major = 0, minor = 0, patch = 0;
  const char* machine = "";
  if (uname(&u) == 0) {
    // For example "6.5.0-generic" gives 6, 5, 0; fields that do not parse stay 0, as does the
    // whole version when uname fails.
    sscanf(u.release, "%lu.%lu.%lu", &major, &minor, &patch);
    machine = u.machine;
  }
  struct sysinfo si;
  unsigned long long total = 0, avail = 0;
  if (sysinfo(&si) == 0) {
    // The counts are in units of mem_unit bytes. For example 4194304 units of 4096 bytes gives
    // 16384 MB; the product is taken in 64 bits before dividing.
    total = (unsigned long long)si.totalram * si.mem_unit / (1024 * 1024);
    avail = (unsigned long long)si.freeram * si.mem_unit / (1024 * 1024);
  }
  char brand[64], brand_esc[128];
  cpu_brand(brand, sizeof(brand));
  // sysconf returns -1 on failure, and the report then shows 0 CPUs.
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  fprintf(f,
          "  \"os\": {\"platform\": \"linux\", \"version\": \"%lu.%lu.%lu\", \"arch\": %u, \"cpus\": %lu, "
          "\"cpu_brand\": \"%s\", \"ram_total_mb\": %llu, \"ram_avail_mb\": %llu},\n",
          major, minor, patch, arch_code(machine), cpus > 0 ? (unsigned long)cpus : 0ul,
          esc(brand, brand_esc, sizeof(brand_esc)), total, avail);
}

// Puts the SDL version from the headers beside the one loaded at run time; a driver with no name,
// such as before SDL starts it, is reported as "(none)".
void sdl_json(FILE* f) {
  SDL_version linked;
  SDL_GetVersion(&linked);
  const char* vd = SDL_GetCurrentVideoDriver();
  const char* ad = SDL_GetCurrentAudioDriver();
  char v[64], a[64];
  fprintf(f,
          "  \"sdl\": {\"compiled\": \"%u.%u.%u\", \"linked\": \"%u.%u.%u\", \"video_driver\": \"%s\", "
          "\"audio_driver\": \"%s\"},\n",
          (unsigned)SDL_MAJOR_VERSION, (unsigned)SDL_MINOR_VERSION, (unsigned)SDL_PATCHLEVEL, linked.major,
          linked.minor, linked.patch, esc(vd ? vd : "(none)", v, sizeof(v)), esc(ad ? ad : "(none)", a, sizeof(a)));
}

// Carries the output file and the row count across dl_iterate_phdr callbacks; the count decides
// whether a row needs a leading comma.
struct ModuleWalk {
  FILE* f;
  int count;
};

// A module's extent spans its PT_LOAD segments, and its base is the load bias plus the lowest
// segment address. Returning 1 stops the walk once 256 rows are written.
int module_row(struct dl_phdr_info* info, size_t, void* data) {
  auto* w = static_cast<ModuleWalk*>(data);
  if (w->count >= 256) return 1;
  uint64_t lo = UINT64_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD) continue;
    if (p.p_vaddr < lo) lo = p.p_vaddr;
    if (p.p_vaddr + p.p_memsz > hi) hi = p.p_vaddr + p.p_memsz;
  }
  // lo stays at UINT64_MAX only when no PT_LOAD segment exists.
  if (lo > hi) return 0;  // nothing mapped: skipped
  char exe[1024] = "";
  const char* name = info->dlpi_name;
  // The main program's entry has an empty name, so its path comes from /proc/self/exe. readlink
  // does not add a terminator, and on failure (-1) the path is made empty.
  if (!name || !*name) {
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    exe[n > 0 ? n : 0] = 0;
    name = exe;
  }
  char path[1024];
  fprintf(w->f, "%s\n    {\"base\": %llu, \"size\": %lu, \"path\": \"%s\"}", w->count ? "," : "",
          (unsigned long long)(info->dlpi_addr + lo), (unsigned long)(hi - lo), esc(name, path, sizeof(path)));
  w->count++;
  return 0;
}

void modules_json(FILE* f) {
  fprintf(f, "  \"modules\": [");
  ModuleWalk w{f, 0};
  dl_iterate_phdr(module_row, &w);
  fprintf(f, "\n  ],\n");
}

// Lists lines oldest first. For example with write_idx 200, n is 160 and slots run 40 to 159, then
// 0 to 39. When a bounded wait times out, the ring is read without the lock.
void breadcrumbs_json(FILE* f, bool bounded) {
  bool locked = lock_take(&g_log_lock, bounded);
  uint32_t idx = g_log.write_idx;
  uint32_t n = idx < (uint32_t)kLogEntries ? idx : (uint32_t)kLogEntries;
  fprintf(f, "  \"breadcrumbs\": {\"write_idx\": %u, \"events\": [", idx);
  for (uint32_t i = 0; i < n; ++i) {
    const LogEntry& e = g_log.entries[(idx - n + i) % kLogEntries];
    char msg[384];
    fprintf(f, "%s\n    {\"t_ms\": %u, \"msg\": \"%s\"}", i ? "," : "", e.t_ms, esc(e.msg, msg, sizeof(msg)));
  }
  fprintf(f, "\n  ]},\n");
  // The fatal field appears only once host_log_fatal has run.
  if (g_log.fatal_set) {
    char text[1024];
    fprintf(f, "  \"fatal\": \"%s\",\n", esc(g_log.fatal, text, sizeof(text)));
  }
  if (locked) pthread_mutex_unlock(&g_log_lock);
}

// "code" is the signal number and "address" the interrupted instruction pointer; the pointer is
// read only on x86-64 with a context and stays 0 otherwise.
void seh_json(FILE* f, const CrashInfo* crash) {
  if (!crash) {
    fprintf(f, "  \"seh\": null,\n");
    return;
  }
  uint64_t pc = 0;
  bool have_access = false;
  const char* access = "read";
#if defined(__x86_64__)
  if (crash->context) {
    const auto* uc = static_cast<const ucontext_t*>(crash->context);
    pc = (uint64_t)uc->uc_mcontext.gregs[REG_RIP];
    if (crash->signal == SIGSEGV) {
      // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
      uint64_t err = (uint64_t)uc->uc_mcontext.gregs[REG_ERR];
      have_access = true;
      access = err & 0x10 ? "execute" : (err & 0x2 ? "write" : "read");
    }
  }
#endif
  char name[256];
  fprintf(f, "  \"seh\": {\n    \"code\": %lu,\n    \"address\": %llu,\n    \"last_recomp_func\": \"%s\"",
          (unsigned long)crash->signal, (unsigned long long)pc,
          esc(last_recomp_func ? last_recomp_func : "(none)", name, sizeof(name)));
  // The access kind and fault address are added only for SIGSEGV with both a context and siginfo.
  if (have_access && crash->info)
    fprintf(f, ",\n    \"access\": \"%s\",\n    \"fault_addr\": %llu", access,
            (unsigned long long)(uintptr_t)crash->info->si_addr);
  fprintf(f, "\n  },\n");
}

// Offsets wrap modulo kRamSize; first leaves out the leading comma and newline of the first array
// in the object.
void byte_array(FILE* f, const char* label, uint32_t offset, int count, bool first) {
  fprintf(f, "%s    \"%s\": [", first ? "" : ",\n", label);
  for (int i = 0; i < count; ++i) fprintf(f, "%s%u", i ? "," : "", g_ram[(offset + (uint32_t)i) % kRamSize]);
  fprintf(f, "]");
}

// P is packed from the separate flag fields by cpu_state_pack_p, while m, x and e are also given
// on their own.
void cpu_wram_json(FILE* f) {
  const CpuState& c = g_cpu;
  fprintf(f,
          "  \"cpu\": {\n    \"A\": %u, \"X\": %u, \"Y\": %u, \"S\": %u, \"D\": %u,\n    \"DB\": %u, \"PB\": %u, "
          "\"P\": %u,\n    \"m_flag\": %u, \"x_flag\": %u, \"emulation\": %u\n  },\n",
          c.A, c.X, c.Y, c.S, c.D, c.DB, c.PB, cpu_state_pack_p(&c), c.M, c.Xf, c.E);
  fprintf(f, "  \"wram\": {\n");
  byte_array(f, "GameMode_0100", 0x0100, 16, true);
  byte_array(f, "DP_0080", 0x0080, 32, false);
  byte_array(f, "DP_low_0000", 0x0000, 32, false);
  byte_array(f, "sprite_type_009E", 0x009E, 12, false);
  byte_array(f, "sprite_status_14C8", 0x14C8, 12, false);
  byte_array(f, "player_state_1925", 0x1925, 32, false);
  byte_array(f, "init_sig_7F8000", 0x18000, 4, false);
  fprintf(f, "\n  },\n");
}

void recomp_stack_json(FILE* f) {
  const RecompCallStackRecord& s = RecompCallStack;
  char name[256];
  fprintf(f, "  \"recomp_stack\": {\n    \"top\": %d,\n    \"last_func\": \"%s\",\n    \"frames\": [", s.depth,
          esc(last_recomp_func ? last_recomp_func : "(none)", name, sizeof(name)));
  // "top" prints the raw depth, but only entries clamped to 0..kCallStackCap are read. They are
  // listed innermost first, with null or empty names shown as "?".
  int depth = s.depth < 0 ? 0 : (s.depth > kCallStackCap ? kCallStackCap : s.depth);
  for (int i = depth - 1, k = 0; i >= 0; --i, ++k) {
    const char* n = s.name[i] && *s.name[i] ? s.name[i] : "?";
    fprintf(f, "%s\"%s\"", k ? "," : "", esc(n, name, sizeof(name)));
  }
  fprintf(f, "]\n  },\n");
}

// Walks up to 24 return addresses of the calling thread, including the report code's own frames; a
// name is printed only when dladdr finds a symbol for it.
void stack_walk_json(FILE* f) {
  void* pcs[24];
  int n = backtrace(pcs, 24);
  for (int i = 0; i < n && pcs[i]; ++i) {
    Dl_info dl;
    const char* sym = dladdr(pcs[i], &dl) && dl.dli_sname ? dl.dli_sname : "?";
    char name[256];
    // No line tables are read: the file is "?" and the line 0.
    fprintf(f, "%s{\"i\":%d,\"pc\":%llu,\"name\":\"%s\",\"file\":\"?\",\"line\":%lu}", i ? "," : "", i,
            (unsigned long long)(uintptr_t)pcs[i], esc(sym, name, sizeof(name)), 0ul);
  }
}

// One entry per numeric name in /proc/self/task. Only the calling thread gets registers and
// frames: from the crash context when there is one, otherwise from getcontext. On other
// architectures the registers stay 0.
void threads_json(FILE* f, const CrashInfo* crash) {
  DIR* d = opendir("/proc/self/task");
  if (!d) {
    fprintf(f, "  \"threads\": [],\n  \"threads_error\": \"snapshot_failed\"\n");
    return;
  }
  fprintf(f, "  \"threads\": [\n");
  long self = syscall(SYS_gettid);
  uint64_t rip = 0, rsp = 0, rbp = 0;
#if defined(__x86_64__)
  ucontext_t here;
  const ucontext_t* uc = crash && crash->context ? static_cast<const ucontext_t*>(crash->context) : nullptr;
  if (!uc && getcontext(&here) == 0) uc = &here;
  if (uc) {
    rip = (uint64_t)uc->uc_mcontext.gregs[REG_RIP];
    rsp = (uint64_t)uc->uc_mcontext.gregs[REG_RSP];
    rbp = (uint64_t)uc->uc_mcontext.gregs[REG_RBP];
  }
#endif
  int k = 0;
  while (dirent* e = readdir(d)) {
    // Skips "." and ".." and anything else not starting with a digit.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    long tid = strtol(e->d_name, nullptr, 10);
    char path[64], raw[128] = "", name[256];
    snprintf(path, sizeof(path), "/proc/self/task/%ld/comm", tid);
    if (FILE* c = fopen(path, "r")) {
      // comm ends in a newline, which would otherwise land in the name; an unreadable file leaves
      // the name empty.
      if (!fgets(raw, sizeof(raw), c)) raw[0] = 0;
      raw[strcspn(raw, "\n")] = 0;
      fclose(c);
    }
    bool mine = tid == self;
    fprintf(f, "%s    {\"tid\":%lu,\"name\":\"%s\",\"rip\":%llu,\"rsp\":%llu,\"rbp\":%llu,\"frames\":[", k ? ",\n" : "",
            (unsigned long)tid, esc(raw, name, sizeof(name)), mine ? (unsigned long long)rip : 0ull,
            mine ? (unsigned long long)rsp : 0ull, mine ? (unsigned long long)rbp : 0ull);
    // Other threads keep running; only this one's stack can be walked safely.
    if (mine) stack_walk_json(f);
    fprintf(f, "]}");
    ++k;
  }
  closedir(d);
  // Writes no trailing comma, so this must remain the report's last section before the closing
  // brace.
  fprintf(f, "\n  ]\n");
}

// Each section ends with a comma and newline, so the sections can follow each other in any order.
void env_json(FILE* f, bool bounded) {
  build_json(f);
  os_json(f);
  sdl_json(f);
  modules_json(f);
  breadcrumbs_json(f, bounded);
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV, invalid memory access";
    case SIGBUS: return "SIGBUS, bus error";
    case SIGILL: return "SIGILL, illegal instruction";
    case SIGFPE: return "SIGFPE, arithmetic fault";
    default: return "signal";
  }
}

// A second fault while a handler runs ends the process at once.
std::atomic<int> g_in_fault{0};
// Allocated once and reused when the handlers are installed again.
void* g_alt_stack;

void fault_handler(int sig, siginfo_t* info, void* context) {
  // exchange returns the previous value, so any second entry, from this thread or another, exits
  // at once with 128 plus the signal, e.g. 139 for SIGSEGV.
  if (g_in_fault.exchange(1)) _exit(128 + sig);
  fprintf(stderr, "\n*** CRASH: signal %d (%s) at %p, last recomp func: %s ***\n", sig, signal_name(sig),
#if defined(__x86_64__)
          context ? (void*)static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP] : nullptr,
#else
          (void*)nullptr,
#endif
          last_recomp_func ? last_recomp_func : "(unknown)");
  if (sig == SIGSEGV) {
    const char* access = "read";
#if defined(__x86_64__)
    if (context) {
      uint64_t err = (uint64_t) static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR];
      access = err & 0x10 ? "execute" : (err & 0x2 ? "write" : "read");
    }
#endif
    fprintf(stderr, "    access violation: %s at 0x%016llx\n", access,
            (unsigned long long)(uintptr_t)(info ? info->si_addr : nullptr));
  }
  cpu_state_print();
  call_stack_print(stderr);
  fflush(stderr);
  // Reason "seh" counts as a crash in post_mortem, so a timestamped copy of the report is also
  // kept; _exit then ends the process without running exit handlers.
  CrashInfo crash{sig, info, context};
  post_mortem("seh", &crash, true);
  _exit(128 + sig);
}

}  // namespace

// vsnprintf cuts the message to 191 characters. The time is relative to the first logged line,
// e.g. 65432 ms prints "+65.432s". If the lock fails, the line is printed with +0.000s but not
// stored.
void host_log(const char* fmt, ...) {
  char line[kLogMessage];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof(line), fmt, ap);
  va_end(ap);
  uint64_t now = monotonic_ns();
  uint32_t ms = 0;
  if (pthread_mutex_lock(&g_log_lock) == 0) {
    if (!g_log.started) {
      g_log.started = true;
      g_log.first_ns = now;
    }
    ms = (uint32_t)((now - g_log.first_ns) / 1000000);
    LogEntry& e = g_log.entries[g_log.write_idx % kLogEntries];
    e.t_ms = ms;
    memcpy(e.msg, line, sizeof(e.msg));
    g_log.write_idx++;
    pthread_mutex_unlock(&g_log_lock);
  }
  fprintf(stderr, "[host +%u.%03us] %s\n", ms / 1000, ms % 1000, line);
  fflush(stdout);
  fflush(stderr);
}

// A later call replaces the stored text, which is cut to 511 characters; the line also goes
// through host_log into the ring.
void host_log_fatal(const char* text) {
  if (pthread_mutex_lock(&g_log_lock) == 0) {
    snprintf(g_log.fatal, sizeof(g_log.fatal), "%s", text ? text : "(null)");
    g_log.fatal_set = true;
    pthread_mutex_unlock(&g_log_lock);
  }
  host_log("FATAL: %s", text ? text : "(null)");
}

// Reads the flag without taking the lock.
bool fatal_recorded() { return g_log.fatal_set; }

// A null argument keeps the previous value; values are cut to 63 characters.
void host_report(const char* display_name, const char* version) {
  if (display_name) snprintf(g_game, sizeof(g_game), "%s", display_name);
  if (version) snprintf(g_version, sizeof(g_version), "%s", version);
  host_log("host_report: %s %s", g_game, g_version);
}

// Waits on the log lock without a time limit, for callers outside a fault handler.
void crash_report_env_json(FILE* f) { env_json(f, false); }

// Copies the file at path to ./crash_report_<UTC stamp>.json in 4 KB blocks. Returns the static
// name, or nullptr when either file cannot be opened or a write or close fails.
const char* crash_report_preserve(const char* path) {
  // Named once a run: the report written before the fatal box and the one of the exit after it
  // keep one copy, the later one.
  static char name[600];
  // The stamp is fixed on the first call; later calls in the same run overwrite that one file.
  if (!name[0]) {
    char stamp[32];
    if (!utc_text(stamp, sizeof(stamp), "%Y%m%d_%H%M%S")) snprintf(stamp, sizeof(stamp), "unknown");
    snprintf(name, sizeof(name), "%s/crash_report_%s.json", kReportFolder, stamp);
  }
  FILE* in = fopen_capped(path, kCapAnySize);  // never waits on a pipe planted at the name
  if (!in) return nullptr;
  FILE* out = fopen(name, "wb");
  if (!out) {
    fclose(in);
    return nullptr;
  }
  char block[4096];
  bool ok = true;
  for (size_t n; ok && (n = fread(block, 1, sizeof(block), in)) > 0;) ok = fwrite(block, 1, n, out) == n;
  fclose(in);
  // The close result is checked because buffered data is flushed there and can still fail.
  ok = fclose(out) == 0 && ok;
  return ok ? name : nullptr;
}

// Writes no dump and always returns nullptr; post_mortem ignores the result.
const char* crash_minidump_write(const CrashInfo*) { return nullptr; }

// With bounded set, the report goes ahead without the lock if it is not free within
// kBoundedWaitMs. Only the reasons "seh" and "signal" count as a crash.
void post_mortem(const char* reason, const CrashInfo* crash, bool bounded) {
  bool locked = lock_take(&g_report_lock, bounded);
  if (!reason) reason = "unknown";
  bool crashed = !strcmp(reason, "seh") || !strcmp(reason, "signal");
  if (crashed) crash_minidump_write(crash);
  // The report is put together in memory and replaces the file in one step: a full disk never
  // leaves half a report, and nothing planted at the name (a link, a pipe) is opened.
  char* text = nullptr;
  size_t text_size = 0;
  FILE* f = open_memstream(&text, &text_size);
  if (!f) {
    fprintf(stderr, "[post_mortem] cannot write %s: %s\n", kReportName, strerror(errno));
    if (locked) pthread_mutex_unlock(&g_report_lock);
    return;
  }
  char reason_esc[128], stamp[32];
  // If the time cannot be formatted, the timestamp field is written as an empty string.
  utc_text(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ");
  fprintf(f, "{\n  \"reason\": \"%s\",\n  \"timestamp\": \"%s\",\n", esc(reason, reason_esc, sizeof(reason_esc)),
          stamp);
  env_json(f, bounded);
  seh_json(f, crash);
  // trace_write_idx and dbpb_write_idx are always written as 0; main_cycles comes from
  // io_access_count.
  fprintf(f,
          "  \"status\": {\n    \"frame\": %d,\n    \"main_cycles\": %llu,\n    \"trace_write_idx\": %llu,\n    "
          "\"dbpb_write_idx\": %llu\n  },\n",
          (int)g_frame_counter, (unsigned long long)io_access_count, 0ull, 0ull);
  cpu_wram_json(f);
  recomp_stack_json(f);
  stack_balance_json(f);
  unresolved_abandons_json(f);
  dispatch_log_json(f);
  journals_json(f);
  execution_share_json(f);
  // These keys are always present, marked disabled, so readers of the report see a fixed set of
  // fields.
  for (const char* key : {"trace_recent", "dbpb_recent", "scoped_tripwire", "px_tripwire"})
    fprintf(f, "  \"%s\": {\"disabled\": true},\n", key);
  threads_json(f, crash);
  fprintf(f, "}\n");
  fclose(f);
  // Cleared so that a failed write that leaves errno unset is reported as EIO.
  errno = 0;
  // The report is this program's own file: a link found at its name is removed, never written
  // through to wherever it points.
  if (platform_is_link(kReportName)) platform_remove(kReportName);
  if (!platform_write_file_atomic(kReportName, text, text_size)) {
    int err = errno ? errno : EIO;
    // A non-empty kind means something other than a plain file stands at the name; the message
    // then names that kind instead of an error text.
    const char* kind = platform_path_kind(kReportName);
    if (*kind)
      fprintf(stderr, "[post_mortem] cannot write %s: refused, %s stands there, not a file\n", kReportName, kind);
    else
      fprintf(stderr, "[post_mortem] cannot write %s: %s\n", kReportName, strerror(err));
  }
  free(text);
  // Only after a crash or a recorded fatal is the file at kReportName copied, reading back what
  // was just written there.
  if (crashed || fatal_recorded()) {
    if (const char* copy = crash_report_preserve(kReportName))
      fprintf(stderr, "[post_mortem] crash report preserved: %s\n", copy);
  }
  fflush(stderr);
  if (locked) pthread_mutex_unlock(&g_report_lock);
}

// The alternate stack lets the handler run even when the fault came from a stack overflow. Calling
// this again reuses the same 256 KB block.
void crash_handlers_install() {
  // The unwinder loads its library on first use; doing that now keeps it out of the handler.
  void* warm[2];
  backtrace(warm, 2);
  constexpr size_t kAltStack = 256 * 1024;
  if (!g_alt_stack) g_alt_stack = malloc(kAltStack);
  if (g_alt_stack) {
    stack_t ss{};
    ss.ss_sp = g_alt_stack;
    ss.ss_size = kAltStack;
    sigaltstack(&ss, nullptr);
  }
  struct sigaction sa{};
  sa.sa_sigaction = fault_handler;
  sigemptyset(&sa.sa_mask);
  // NODEFER: a fault inside the handler re-enters it and ends the process at once.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  // The mask is empty and SA_NODEFER is set, so the handler blocks no signals while it runs.
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
}

namespace {
// The drill's fault must reach the handler as a real one, not as a sanitizer's report.
// The pointer passes through an empty assembly statement, so the compiler cannot know it is null
// and must keep the store; the store itself is volatile, so no optimiser may drop or merge it.
__attribute__((noinline, no_sanitize("address", "undefined"))) void drill_fault() {
  volatile int* target = nullptr;
  asm volatile("" : "+r"(target));
  *target = 1;
}
}  // namespace

// Reads CRASH_TEST through host_getenv once; any non-empty value turns the drill on. The 120th
// call then fires: "die" goes through host_fatal, and any other value triggers a real null-pointer
// store.
void crash_drill() {
  static int state = -1;  // -1 unread, 0 off, 1 on
  static const char* mode;
  static int passes;
  if (state < 0) {
    const char* v = host_getenv("CRASH_TEST");
    state = v && *v ? 1 : 0;
    mode = v;
  }
  // passes counts only while the drill is on and never resets, so the drill fires at most once.
  if (!state || ++passes != 120) return;
  host_log("QUARTZLINE_CRASH_TEST firing (mode=%s)", mode);
  if (!strcmp(mode, "die")) host_fatal("QUARTZLINE_CRASH_TEST=die drill");
  drill_fault();
}

// Clears the ring, the start time and the fatal text; the game name, version and fault flag keep
// their values.
void post_mortem_reset_for_tests() {
  pthread_mutex_lock(&g_log_lock);
  memset(&g_log, 0, sizeof(g_log));
  pthread_mutex_unlock(&g_log_lock);
}
