/*
 * Records where execution left generated code for the interpreter, as rows keyed by call site,
 * target, entry mode and site kind. It also keeps snapshots of routines entered in work RAM and
 * per-target interpreted instruction costs. Whether capture runs is settled lazily by resolve(),
 * which weighs the title default, mod, config, environment and launch values. File paths are
 * derived only once an identity is set and a checkpoint or journal is first needed. New rows and
 * each row's first outcome of each kind are appended to a JSONL journal as they happen.
 * coverage_cadence drives a full JSON checkpoint every few seconds, published over the manifest by
 * rename from a temporary file.
 */
#include "runtime/coverage.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/env.h"
#include "common/hash.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_fallback.h"
#include "runtime/startup.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"

// Kept equal to the resolved switch; only resolve() and the test reset write it.
bool g_coverage_on = false;

namespace {

// Every path is checked with fits() before it is copied, so the copy plus its terminator always
// fits the kPathMax buffers in Files.
constexpr size_t kPathMax = 1024;  // paths of 1,024 characters or more are refused
// A power of two, so slots are masked rather than divided. Slots hold a row number plus one, so
// zero marks an empty slot.
constexpr uint32_t kIndexSlots = 0x20000;
// First row capacity. Each later growth doubles it: 256, 512, 1024 and so on.
constexpr uint32_t kFirstRows = 256;
// How many consecutive cost slots one sample may try before it is dropped and counted.
constexpr int kCostProbes = 32;
// Executables larger than 256 MiB get no build digest rather than a huge allocation.
constexpr uint64_t kMaxExeBytes = 256ull << 20;

// Switch inputs and lifecycle flags. Values of -1 mean "not given", and those inputs take no part
// in resolve().
struct Settings {
  bool enabled = false;
  bool resolved = false;
  const char* source = "default";
  int title_default = 0;
  int mod_feature = 0;
  int exposed = 0;
  int config_value = -1;
  int launch_value = -1;
  CoverageExportFn export_hook = nullptr;
  CoverageReasonFn reason_fn = nullptr;
  bool prepared = false;
  bool prepared_while_off = false;
  bool failed = false;
  bool archive_failed = false;
};

// Each digest buffer holds 64 hex digits plus the terminator. The texts are sanitised on the way
// in so they can be printed into JSON as they are.
struct Identity {
  bool present = false;
  char rom_sha256[65] = "";
  char module_id[128] = "";
  char program_digest[65] = "";
  char build_digest[65] = "";
  char generation_digest[65] = "";
  char mapper[32] = "";
  bool build_digest_done = false;
};

// Paths and counters of the current capture. The sequence is shared by checkpoints and row
// updates, so it orders both together.
struct Files {
  char capture_id[192] = "";
  char manifest[kPathMax] = "";
  char journal[kPathMax] = "";
  FILE* journal_file = nullptr;
  char* journal_buffer = nullptr;
  uint64_t sequence = 0;
  unsigned capture_count = 0;
  // Cadence.
  bool have_start = false;
  time_t checkpoint_start = 0;
  time_t last_second = 0;
};

// Discovery rows live in a realloc-grown array, and `index` is an open-addressed hash from a row's
// key to its number plus one. Keep no reference to a row across an insert, since growth can move
// the array.
struct Tables {
  Tier2Discovery* rows = nullptr;
  uint32_t row_count = 0;
  uint32_t row_capacity = 0;
  uint32_t* index = nullptr;
  uint64_t overflowed = 0;
  uint64_t journal_failures = 0;
  Tier2RamRoutine ram[kRamRoutineCap];
  int ram_count = 0;
  uint64_t ram_overflow = 0;
  Tier2Cost* costs = nullptr;
  uint64_t dropped_costs = 0;
};

Settings g_set;
Identity g_id;
Files g_files;
Tables g_tab;
// Test clock used by now_seconds(); null means the real time().
time_t (*g_clock)() = nullptr;
// Set by tests to make the checkpoint publish step fail.
bool g_fail_replace = false;
bool g_exit_close_registered = false;

// Texts of the capture files are sanitised rather than escaped: control characters, the double
// quote and the backslash become "_", so every text is a valid JSON string as it stands.
void sanitize_into(char* dst, size_t cap, const char* src) {
  // Copies at most cap-1 characters and always terminates, so cap must be at least 1. A null
  // source yields an empty string.
  size_t n = 0;
  if (src)
    for (; src[n] && n + 1 < cap; n++) {
      unsigned char ch = (unsigned char)src[n];
      dst[n] = (ch < 32 || ch == '"' || ch == '\\') ? '_' : (char)ch;
    }
  dst[n] = 0;
}

const char* lowered_word(const char* v, char* buf, size_t cap) {
  size_t n = 0;
  // Lower-cases at most cap-1 characters; longer input is cut short, not refused.
  for (; v[n] && n + 1 < cap; n++) buf[n] = (char)std::tolower((unsigned char)v[n]);
  buf[n] = 0;
  return buf;
}

bool set_nonempty(const char* v) { return v && *v; }

const char* journal_variable() {
  const char* j = env_get("QUARTZLINE_TIER2_JOURNAL");
  // A journal path of "0" counts as not set, so the variable can be switched off without being
  // removed.
  return (set_nonempty(j) && strcmp(j, "0") != 0) ? j : nullptr;
}

void journal_close(bool report) {
  if (!g_files.journal_file) return;
  // The report flag lets the test reset close silently. The buffer is freed only after fclose,
  // since the stream uses it until then.
  if (fclose(g_files.journal_file) != 0 && report) fprintf(stderr, "[coverage] journal close failed\n");
  g_files.journal_file = nullptr;
  free(g_files.journal_buffer);
  g_files.journal_buffer = nullptr;
}

// Later sources override earlier ones: the default, then config, then a valid environment word,
// then the journal variable (only when no word was valid), then the launch value. For example,
// config 1, environment "off" and no launch value give false from "environment".
void resolve() {
  bool value = g_set.title_default || g_set.mod_feature;
  const char* source = g_set.mod_feature ? "mod" : "default";
  if (g_set.config_value >= 0) {
    value = g_set.config_value != 0;
    source = "config";
  }
  bool env_word = false;
  const char* v = env_get("QUARTZLINE_TIER2_CAPTURE");
  if (!set_nonempty(v)) v = env_get("QUARTZLINE_TIER2");
  // Values of eight characters or more are skipped without a warning; shorter ones that are not a
  // known word are reported and ignored.
  if (set_nonempty(v) && strlen(v) < 8) {
    char w[8];
    lowered_word(v, w, sizeof w);
    if (!strcmp(w, "1") || !strcmp(w, "true") || !strcmp(w, "on") || !strcmp(w, "yes")) {
      value = true;
      env_word = true;
    } else if (!strcmp(w, "0") || !strcmp(w, "false") || !strcmp(w, "off") || !strcmp(w, "no")) {
      value = false;
      env_word = true;
    } else {
      fprintf(stderr, "[coverage] invalid boolean '%s'; override ignored\n", w);
    }
    if (env_word) source = "environment";
  }
  if (!env_word && journal_variable()) {
    value = true;
    source = "journal environment";
  }
  if (g_set.launch_value >= 0) {
    value = g_set.launch_value != 0;
    source = "launch";
  }
  // Turning off after capture ran runs the export hook and flushes the journal, so nothing
  // gathered so far is lost.
  if (g_set.resolved && g_set.enabled && !value) {
    // Switched off: the capture so far is written out before the tables stop growing.
    if (g_set.export_hook) g_set.export_hook();
    coverage_journal_flush();
  } else if (value && !g_set.enabled && g_set.prepared && g_set.prepared_while_off) {
    g_set.prepared = false;
  }
  g_set.enabled = value;
  g_coverage_on = value;
  g_set.source = source;
  g_set.resolved = true;
}

void ensure_resolved() {
  if (!g_set.resolved) resolve();
}

// SHA-256 of the running program's own file, the build the capture came from.
void compute_build_digest() {
  // Marked done before any failure, so a missing or unreadable executable is tried only once and
  // simply leaves the digest empty.
  g_id.build_digest_done = true;
  char path[4096];
  if (!platform_exe_path(path, sizeof path)) return;
  FILE* f = fopen(path, "rb");
  if (!f) return;
  uint8_t* data = nullptr;
  size_t size = 0;
  if (fseek(f, 0, SEEK_END) == 0) {
    long n = ftell(f);
    // An empty file, an ftell error (-1) and anything above kMaxExeBytes all skip hashing.
    if (n >= 1 && (uint64_t)n <= kMaxExeBytes && fseek(f, 0, SEEK_SET) == 0) {
      data = (uint8_t*)malloc((size_t)n);
      if (data && fread(data, 1, (size_t)n, f) == (size_t)n) size = (size_t)n;
    }
  }
  fclose(f);
  if (size) {
    uint8_t digest[32];
    sha256_digest(data, size, digest);
    snprintf(g_id.build_digest, sizeof g_id.build_digest, "%s", hash_hex(digest, 32).c_str());
  }
  free(data);
}

// Creates a capture folder; one that exists already is fine.
bool make_folder(const char* path) { return platform_mkdir(path) == 0 || platform_dir_exists(path); }

// Strictly shorter than kPathMax, leaving room for the terminator.
bool fits(const std::string& text) { return text.size() < kPathMax; }

// Keeps letters, digits and '-', turns everything else into '_', and stops at 79 characters. For
// example, "Star Fox 2" becomes "Star_Fox_2".
void title_word(const char* title, char* out, size_t cap) {
  size_t n = 0;
  const char* t = title ? title : "unknown";
  for (; t[n] && n < 79 && n + 1 < cap; n++) {
    char ch = t[n];
    out[n] = (std::isalnum((unsigned char)ch) || ch == '-') ? ch : '_';
  }
  out[n] = 0;
}

// Names this capture and derives both file paths. Folders are created only while capture is on;
// when off, the paths are still computed so they can be reported.
void prepare(const char* title) {
  ensure_resolved();
  g_set.prepared = true;
  // Remembered so resolve() can force a fresh prepare if capture is switched on later.
  g_set.prepared_while_off = !g_set.enabled;
  if (g_set.enabled && !g_id.build_digest_done) compute_build_digest();
  char word[80];
  title_word(title, word, sizeof word);
  // The count makes the ids of several captures in one process and second distinct, as in
  // Star_Fox_2_1700000000_p42_s2.
  g_files.capture_count++;
  snprintf(g_files.capture_id, sizeof g_files.capture_id, "%s_%lld_p%ld_s%u", word, (long long)time(nullptr),
           platform_process_id(), g_files.capture_count);

  bool ok = true;
  std::string manifest;
  const char* fixed = env_get("QUARTZLINE_TIER2_MANIFEST");
  if (set_nonempty(fixed)) {
    manifest = fixed;
    if (g_set.archive_failed) {
      // The prior checkpoint could not be moved aside: this capture gets a name of its own once.
      manifest += std::string(".") + g_files.capture_id + ".json";
      g_set.archive_failed = false;
    }
    ok = fits(manifest);
  } else {
    std::string dir;
    const char* chosen = env_get("QUARTZLINE_COVERAGE_DIR");
    if (set_nonempty(chosen)) {
      dir = chosen;
    } else {
      const char* local = env_get("LOCALAPPDATA");
      dir = std::string(set_nonempty(local) ? local : ".") + "/quartzline-coverage";
    }
    ok = fits(dir);
    if (ok && g_set.enabled) ok = make_folder(dir.c_str());
    // The subfolder uses the raw title, not the filtered word used in the capture id.
    const std::string sub = dir + "/" + (title ? title : "unknown");
    if (ok) ok = fits(sub);
    if (ok && g_set.enabled) ok = make_folder(sub.c_str());
    manifest = sub + "/" + g_files.capture_id + ".json";
    if (ok) ok = fits(manifest);
  }
  std::string journal;
  if (const char* j = journal_variable()) {
    journal = j;
  } else {
    const size_t n = manifest.size();
    // The journal sits beside the manifest, with ".json" replaced by ".jsonl": ".../x.json" gives
    // ".../x.jsonl", and any other name just gets ".jsonl" appended.
    if (n >= 5 && manifest.compare(n - 5, 5, ".json") == 0) journal = manifest.substr(0, n - 5) + ".jsonl";
    else journal = manifest + ".jsonl";
  }
  if (ok) ok = fits(journal);
  // On any failure both paths are emptied, which makes write_checkpoint and coverage_journal_open
  // do nothing from then on.
  if (ok) {
    memcpy(g_files.manifest, manifest.c_str(), manifest.size() + 1);
    memcpy(g_files.journal, journal.c_str(), journal.size() + 1);
  } else {
    g_files.manifest[0] = 0;
    g_files.journal[0] = 0;
  }
  fprintf(stderr, "[coverage] %s (%s); export: %s\n", g_set.enabled ? "enabled" : "disabled", g_set.source,
          g_files.manifest);
  if (!ok) {
    g_set.failed = true;
    fprintf(stderr, "[coverage] cannot create capture directory/path\n");
  }
}

void ensure_prepared(const char* title) {
  if (!g_set.prepared) prepare(title);
}

// Opens a JSON object and leaves it open. Each caller appends its own fields and the closing
// brace.
void write_header(FILE* f, const char* schema, const char* title) {
  char t[128];
  sanitize_into(t, sizeof t, title ? title : "unknown");
  fprintf(f,
          "{\"schema\":\"quartzline tier2 %s v2\",\"capture_id\":\"%s\",\"rom_title\":\"%s\",\"sequence\":%llu,"
          "\"identity\":{\"rom_sha256\":\"%s\",\"module_id\":\"%s\",\"program_digest\":\"%s\",\"build_digest\":\"%s\","
          "\"generation_digest\":\"%s\",\"mapper\":\"%s\"},",
          schema, g_files.capture_id, t, (unsigned long long)g_files.sequence, g_id.rom_sha256, g_id.module_id,
          g_id.program_digest, g_id.build_digest, g_id.generation_digest, g_id.mapper);
}

// Indexed by site_kind. Kinds of 5 or more are written as the first word.
const char* const kKindWords[] = {"indirect_dispatch", "indirect_goto", "bank_miss", "call_gap", "goto_gap"};
// Indexed by entry_key & 3: bit 1 is M and bit 0 is X.
const char* const kMxWords[] = {"M0X0", "M0X1", "M1X0", "M1X1"};

void write_checkpoint(const char* title) {
  // Needs capture on and a prepared manifest path; a failed prepare leaves the path empty.
  if (!g_set.enabled || !g_files.manifest[0]) return;
  // A temporary of its own beside the manifest (never a file or link left at a fixed name),
  // published over it in one step.
  char tmp[kPathMax + 16];
  FILE* f = platform_create_temporary(g_files.manifest, tmp, sizeof tmp);
  if (!f) {
    fprintf(stderr, "[coverage] cannot write checkpoint: %s.tmp\n", g_files.manifest);
    return;
  }
  // Bumped before writing, so each checkpoint carries a new sequence even if publishing it fails.
  g_files.sequence++;
  write_header(f, "coverage", title);
  fprintf(f, "\"total_tier_hits\":%u,\"distinct_sites\":%u,\"overflowed_tuples\":%llu,\"journal_write_failures\":%llu,",
          interp_fallback_count, g_tab.row_count, (unsigned long long)g_tab.overflowed,
          (unsigned long long)coverage_journal_write_failures());
  fputs("\"discoveries\":[", f);
  coverage_write_discoveries(f, 2);
  fprintf(f, "],\"ram_routines_overflow\":%llu,\"ram_routines\":[", (unsigned long long)g_tab.ram_overflow);
  for (int i = 0; i < g_tab.ram_count; i++) {
    fputs(i ? ",\n  " : "\n  ", f);
    coverage_write_ram_routine(f, g_tab.ram[i]);
  }
  fprintf(f, "],\"dropped_cost_samples\":%llu,\"costs\":[", (unsigned long long)g_tab.dropped_costs);
  coverage_write_costs(f);
  fputs("],\"checkpoint_complete\":true}\n", f);
  // Write errors and close errors both count; only a fully written file replaces the manifest.
  bool ok = !ferror(f);
  if (fclose(f) != 0) ok = false;
  if (ok) ok = !g_fail_replace && platform_replace_file(tmp, g_files.manifest);
  if (!ok) {
    platform_remove(tmp);
    fprintf(stderr, "[coverage] checkpoint failed; previous export retained: %s\n", g_files.manifest);
  }
  // Flushed after the checkpoint, so the journal on disk is at least as current as the manifest.
  coverage_journal_flush();
}

time_t now_seconds() { return g_clock ? g_clock() : time(nullptr); }

void close_journal_at_exit() { journal_close(true); }

uint32_t discovery_slot(uint32_t site, uint32_t target, uint8_t key, uint8_t kind) {
  // Mixes the four key parts and masks to the index size. Collisions are resolved by linear
  // probing in coverage_discovery_row.
  return ((uint32_t)key << 8 ^ target * (uint32_t)-34383 ^ kind ^ site) & (kIndexSlots - 1);
}

// Leaves the overflow and journal counters alone; callers reset those themselves.
void drop_discoveries() {
  free(g_tab.rows);
  free(g_tab.index);
  g_tab.rows = nullptr;
  g_tab.index = nullptr;
  g_tab.row_count = 0;
  g_tab.row_capacity = 0;
}

void drop_costs() {
  free(g_tab.costs);
  g_tab.costs = nullptr;
  g_tab.dropped_costs = 0;
}

// Only banks $7E and $7F are snapshotted, and there the bus answers with work RAM itself; reading
// it directly leaves no trace on the bus (open-bus byte, the cartridge's last-address note), so a
// run with capture on sees the same machine as one with it off.
void snapshot(uint32_t target, uint8_t* out) {
  // Bit 16 of the target chooses the first or second 64 KiB of g_ram. The 16-bit address wraps
  // within that bank: target 0x7FFFF0 at byte 0x20 reads g_ram[0x10010].
  const uint32_t base = (target >> 16 & 1) << 16;
  uint16_t addr = (uint16_t)target;
  for (int i = 0; i < kRamSnapshotBytes; i++) out[i] = g_ram[base | (uint16_t)(addr + i)];
}

uint32_t fnv1a(const uint8_t* p, size_t n) {
  // 32-bit FNV-1a: the offset basis, then xor each byte and multiply by the FNV prime.
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

}  // namespace

// ---- settings ----

int coverage_capture_enabled() {
  // Resolves on first query, so the switch is settled even if no setter ran.
  ensure_resolved();
  return g_set.enabled ? 1 : 0;
}
int coverage_mod_exposed() { return g_set.exposed; }
const char* coverage_capture_source() { return g_set.source; }

void coverage_set_mod_feature(int on) {
  g_set.mod_feature = on ? 1 : 0;
  resolve();
}

void coverage_set_launch(int expose, int config_value, int launch_value) {
  g_set.exposed = expose ? 1 : 0;
  // Any negative value means "not given"; any other value collapses to 0 or 1.
  g_set.config_value = config_value < 0 ? -1 : (config_value ? 1 : 0);
  g_set.launch_value = launch_value < 0 ? -1 : (launch_value ? 1 : 0);
  resolve();
}

void coverage_set_title_default(int flag) {
  g_set.title_default = flag ? 1 : 0;
  resolve();
}

// ---- identity and files ----

void coverage_set_identity(const char* rom_sha256, const char* module_id, const char* program_digest,
                           const char* mapper) {
  // A new identity starts new files, so the journal of the old one is closed first.
  journal_close(true);
  const char* fixed = env_get("QUARTZLINE_TIER2_MANIFEST");
  // Only a fixed manifest name would be overwritten by the next capture. When one exists from an
  // earlier identity, it is renamed to <manifest>.<capture id>.previous.json.
  if (g_id.present && g_set.prepared && g_files.manifest[0] && set_nonempty(fixed) &&
      platform_file_exists(g_files.manifest)) {
    char archive[2 * kPathMax + 256];
    snprintf(archive, sizeof archive, "%s.%s.previous.json", g_files.manifest, g_files.capture_id);
    if (!platform_rename(g_files.manifest, archive)) {
      fprintf(stderr, "[coverage] could not archive prior checkpoint: %s\n", g_files.manifest);
      // prepare() then gives the next capture a suffixed name once, so the earlier file is not
      // replaced.
      g_set.archive_failed = true;
    }
  }
  g_set.prepared = false;
  g_files.manifest[0] = 0;
  g_files.journal[0] = 0;
  // Cost samples belong to the old identity and are dropped. Discovery and RAM rows are kept until
  // coverage_reset_tables.
  drop_costs();
  sanitize_into(g_id.rom_sha256, sizeof g_id.rom_sha256, rom_sha256);
  sanitize_into(g_id.module_id, sizeof g_id.module_id, module_id);
  sanitize_into(g_id.program_digest, sizeof g_id.program_digest, program_digest);
  sanitize_into(g_id.mapper, sizeof g_id.mapper, mapper);
  g_id.present = true;
}

void coverage_set_generation_digest(const char* text) {
  sanitize_into(g_id.generation_digest, sizeof g_id.generation_digest, text);
}

void coverage_set_export_hook(CoverageExportFn fn) { g_set.export_hook = fn; }
void coverage_set_reason_fn(CoverageReasonFn fn) { g_set.reason_fn = fn; }

void coverage_cadence() {
  // Reads the flag directly rather than resolving, so nothing happens before the switch is
  // settled.
  if (!g_set.enabled) return;
  time_t t = now_seconds();
  if (!g_files.have_start) {
    g_files.have_start = true;
    g_files.checkpoint_start = t;
    g_files.last_second = t;
  }
  // The journal is flushed at most once per wall-clock second.
  if (t != g_files.last_second) {
    g_files.last_second = t;
    coverage_journal_flush();
  }
  // A checkpoint follows once more than four seconds have passed: starting at t=100, exports
  // happen at t=105, 110 and so on.
  if (t - g_files.checkpoint_start > 4) {
    coverage_export(title_id());
    g_files.checkpoint_start = t;
  }
}

void coverage_frame_tick() { coverage_cadence(); }

void coverage_export(const char* title) {
  // Without an identity no path can be named, so nothing is written until coverage_set_identity
  // runs.
  if (!coverage_capture_enabled() || !g_id.present) return;
  ensure_prepared(title);
  write_checkpoint(title);
  if (env_switch_on("QUARTZLINE_TIER2_VERBOSE"))
    fprintf(stderr, "[tier2] per-run coverage manifest: %s\n", g_files.manifest);
}

FILE* coverage_journal_open(const char* title) {
  if (!coverage_capture_enabled()) return nullptr;
  ensure_prepared(title);
  // The stream is opened once and reused. A failed open sets the sticky failed flag and is not
  // retried.
  if (g_files.journal_file) return g_files.journal_file;
  if (g_set.failed || !g_files.journal[0]) return nullptr;
  FILE* f = fopen(g_files.journal, "ab");
  if (!f) {
    fprintf(stderr, "[coverage] cannot open journal: %s\n", g_files.journal);
    g_set.failed = true;
    return nullptr;
  }
  // A 64 KiB buffer batches the many small row writes. If the allocation fails, the stream keeps
  // its default buffering.
  g_files.journal_buffer = (char*)malloc(65536);
  if (g_files.journal_buffer) setvbuf(f, g_files.journal_buffer, _IOFBF, 65536);
  g_files.journal_file = f;
  // Registered once per process, so the buffered journal is flushed and closed at normal exit.
  if (!g_exit_close_registered) {
    g_exit_close_registered = true;
    atexit(close_journal_at_exit);
  }
  return f;
}

void coverage_journal_flush() {
  if (g_files.journal_file) fflush(g_files.journal_file);
}

bool coverage_identity_present() { return g_id.present; }
bool coverage_failed() { return g_set.failed; }
// Pre-increment: the first value handed out is one past the current sequence.
uint64_t coverage_next_sequence() { return ++g_files.sequence; }
const char* coverage_manifest_path() { return g_files.manifest; }
const char* coverage_journal_path() { return g_files.journal; }
const char* coverage_capture_id() { return g_files.capture_id; }

void execution_share_json(FILE* f) {
  double pct = 0, aot = 0;
  // Both shares stay zero until the CPU has run. The interpreter share is capped at 100; for
  // example, 25,000 of 100,000 cycles gives 25.0000 and 75.0000.
  if (g_cpu.cycles != 0) {
    pct = (double)interp_total_cycles * 100.0 / (double)g_cpu.cycles;
    if (pct > 100) pct = 100;
    aot = 100 - pct;
  }
  fprintf(f,
          "  \"execution_share\": {\"frame\": %d, \"interp_insns\": %llu, \"interp_cycles\": %llu, \"cpu_cycles\": "
          "%llu, \"master_cycles\": %llu, \"interp_cycle_pct\": %.4f, \"aot_cycle_pct\": %.4f},\n",
          (int)g_frame_counter, (unsigned long long)g_interp_rings.step_count, (unsigned long long)interp_total_cycles,
          (unsigned long long)g_cpu.cycles, (unsigned long long)g_cpu.master_clock, pct, aot);
}

// ---- tables ----

int coverage_discovery_row(uint32_t site, uint32_t target, uint8_t entry_key, uint8_t site_kind, int mode) {
  // Returns the row index, or -1 when capture is off or the row cannot be stored; every storage
  // failure is counted in overflowed.
  if (!coverage_capture_enabled()) return -1;
  // Keys use 24-bit addresses, so the same site with other upper bits maps to one row.
  site &= 0xFFFFFF;
  target &= 0xFFFFFF;
  if (!g_tab.index) {
    g_tab.index = (uint32_t*)calloc(kIndexSlots, sizeof(uint32_t));
    if (!g_tab.index) {
      g_tab.overflowed++;
      return -1;
    }
  }
  uint32_t slot = discovery_slot(site, target, entry_key, site_kind);
  int row = -1;
  // Probes from the hashed slot until it finds an empty slot or a row with the same four-part key.
  for (;;) {
    uint32_t v = g_tab.index[slot];
    if (v == 0) break;
    const Tier2Discovery& d = g_tab.rows[v - 1];
    if (d.site == site && d.target == target && d.entry_key == entry_key && d.site_kind == site_kind) {
      row = (int)(v - 1);
      break;
    }
    slot = (slot + 1) & (kIndexSlots - 1);
  }
  if (row < 0) {
    // A new key past the cap is counted but not stored. Rows that already exist keep being found
    // and updated.
    if (g_tab.row_count >= kDiscoveryCap) {
      g_tab.overflowed++;
      return -1;
    }
    if (g_tab.row_count == g_tab.row_capacity) {
      uint32_t cap = g_tab.row_capacity ? g_tab.row_capacity * 2 : kFirstRows;
      void* grown = realloc(g_tab.rows, (size_t)cap * sizeof(Tier2Discovery));
      if (!grown) {
        g_tab.overflowed++;
        return -1;
      }
      g_tab.rows = (Tier2Discovery*)grown;
      g_tab.row_capacity = cap;
    }
    row = (int)g_tab.row_count++;
    Tier2Discovery& d = g_tab.rows[row];
    memset(&d, 0, sizeof d);
    d.site = site;
    d.target = target;
    d.entry_key = entry_key;
    d.site_kind = site_kind;
    // The reason callback gets only the M/X bits; a null callback or a null result falls back to a
    // fixed reason.
    d.fallback_reason = g_set.reason_fn ? g_set.reason_fn(target, entry_key & 3) : "exact_entry_unavailable";
    if (!d.fallback_reason) d.fallback_reason = "exact_entry_unavailable";
    d.first_frame = d.last_frame = (int32_t)g_frame_counter;
    // Stored as row plus one, because zero marks an empty slot.
    g_tab.index[slot] = (uint32_t)row + 1;
  }
  // Mode -1 marks a dispatch that has started and awaits its outcome. Only the first start of a
  // row is journaled, using bit 0 of journaled.
  if (mode == -1) {
    Tier2Discovery& d = g_tab.rows[row];
    d.pending++;
    d.sequence = coverage_next_sequence();
    if (!(d.journaled & 1)) {
      d.journaled |= 1;
      coverage_journal_row(d);
    }
  }
  return row;
}

void coverage_record_outcome(uint32_t site, uint32_t target, uint8_t entry_key, uint8_t site_kind, int outcome) {
  // Mode 0 only finds or creates the row; nothing is counted as pending.
  int row = coverage_discovery_row(site, target, entry_key, site_kind, 0);
  if (row < 0) return;
  Tier2Discovery& d = g_tab.rows[row];
  if (outcome == kOutcomeObserved) {
    d.observed++;
  } else {
    // Pending never goes below zero, so an outcome without a matching start is still counted.
    if (d.pending) d.pending--;
    if (outcome == kOutcomeYielded) d.yielded++;
    else if (outcome == kOutcomeCompleted) d.completed++;
    else d.bail++;
  }
  d.sequence = coverage_next_sequence();
  d.last_frame = (int32_t)g_frame_counter;
  coverage_note_ram_routine(d.target, d.site, d.entry_key);
  // Each outcome kind takes its own bit above bit 0. The first time a row sees each kind, it is
  // written to the journal once.
  uint32_t bit = 1u << (outcome + 1);
  Tier2Discovery& again = g_tab.rows[row];
  if (!(again.journaled & bit)) {
    again.journaled |= bit;
    coverage_journal_row(again);
  }
}

void coverage_note_ram_routine(uint32_t target, uint32_t site, uint8_t entry_key) {
  if (!coverage_capture_enabled()) return;
  target &= 0xFFFFFF;
  uint8_t bank = (uint8_t)(target >> 16);
  // Only routines in work RAM (banks $7E and $7F) are tracked; all other targets return at once.
  if (bank != 0x7E && bank != 0x7F) return;
  Tier2RamRoutine* r = nullptr;
  for (int i = 0; i < g_tab.ram_count; i++)
    if (g_tab.ram[i].entry == target && g_tab.ram[i].entry_key == entry_key) r = &g_tab.ram[i];
  if (!r) {
    if (g_tab.ram_count >= kRamRoutineCap) {
      g_tab.ram_overflow++;
      return;
    }
    // A new routine is snapshotted and hashed once; later hits compare against that first hash.
    r = &g_tab.ram[g_tab.ram_count++];
    memset(r, 0, sizeof *r);
    r->entry = target;
    r->first_caller = site & 0xFFFFFF;
    r->entry_key = entry_key;
    r->first_frame = (int32_t)g_frame_counter;
    snapshot(target, r->snapshot);
    r->hash = fnv1a(r->snapshot, kRamSnapshotBytes);
  } else if (!r->nondeterministic && !(r->hits >= 64 && (r->hits & 0xFF) != 0)) {
    // Past 64 hits a routine that kept its bytes is re-read only every 256th hit: the check costs
    // 512 bus reads, and routines rewritten between calls show it early.
    uint8_t now[kRamSnapshotBytes];
    snapshot(target, now);
    if (fnv1a(now, kRamSnapshotBytes) != r->hash) r->nondeterministic = 1;
  }
  r->hits++;
}

void coverage_record_cost_snes(uint32_t target, uint8_t entry_key, uint8_t emulation, uint32_t cycles) {
  // SNES CPU samples are processor 0, and a zero cycle count is raised to 1.
  coverage_record_cost(0, target, entry_key, emulation, cycles < 1 ? 1 : cycles);
}

void coverage_record_cost(uint8_t processor, uint32_t target, uint8_t entry_key, uint8_t emulation, uint32_t cycles) {
  // Reads the flag without resolving, like coverage_cadence. The table is allocated on first use,
  // and a failed allocation drops the sample.
  if (!g_set.enabled) return;
  if (!g_tab.costs) {
    g_tab.costs = (Tier2Cost*)calloc(kCostRows, sizeof(Tier2Cost));
    if (!g_tab.costs) {
      g_tab.dropped_costs++;
      return;
    }
  }
  target &= 0xFFFFFF;
  uint8_t variant = entry_key & 3;
  emulation = emulation ? 1 : 0;
  // Hashes processor, M/X variant, emulation and target, then masks with kCostRows - 1.
  uint32_t slot = ((uint32_t)processor * 97u + variant * 17u + emulation - target * 34383u) & (kCostRows - 1);
  // An empty slot is claimed for this key. A slot holding another key is skipped, up to
  // kCostProbes tries.
  for (int p = 0; p < kCostProbes; p++, slot = (slot + 1) & (kCostRows - 1)) {
    Tier2Cost& c = g_tab.costs[slot];
    if (!c.in_use) {
      c.in_use = 1;
      c.target = target;
      c.variant = variant;
      c.emulation = emulation;
      c.processor = processor;
    } else if (c.target != target || c.variant != variant || c.emulation != emulation || c.processor != processor) {
      continue;
    }
    // Each call counts as one interpreted instruction and adds its cycles.
    c.instructions++;
    c.cycles += cycles;
    return;
  }
  g_tab.dropped_costs++;
}

void coverage_reset_tables() {
  // The capture so far is exported before the tables are cleared. Cost samples survive this reset.
  if (g_id.present) coverage_export(title_id());
  drop_discoveries();
  g_tab.journal_failures = 0;
  g_tab.overflowed = 0;
  g_tab.ram_count = 0;
  g_tab.ram_overflow = 0;
  interp_fallback_count = 0;
}

void coverage_write_discovery_row(FILE* f, const Tier2Discovery& d) {
  char reason[128];
  // The reason is sanitised and cut to 127 characters before printing.
  sanitize_into(reason, sizeof reason, d.fallback_reason);
  fprintf(f,
          "{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
          "\"site_kind\":\"%s\",\"fallback_reason\":\"%s\",\"observed_hits\":%llu,\"completed_hits\":%llu,"
          "\"yielded_hits\":%llu,\"pending_hits\":%llu,\"bail_hits\":%llu,\"sequence\":%llu,\"first_frame\":%d,"
          "\"last_frame\":%d}",
          d.site, d.target, kMxWords[d.entry_key & 3], (unsigned)(d.entry_key >> 2 & 1),
          d.site_kind < 5 ? kKindWords[d.site_kind] : "indirect_dispatch", reason, (unsigned long long)d.observed,
          (unsigned long long)d.completed, (unsigned long long)d.yielded, (unsigned long long)d.pending,
          (unsigned long long)d.bail, (unsigned long long)d.sequence, d.first_frame, d.last_frame);
}

void coverage_write_discoveries(FILE* f, int indent) {
  for (uint32_t i = 0; i < g_tab.row_count; i++) {
    // Each row starts on a new line, indented, with commas between rows, ready to sit inside a
    // JSON array.
    fputs(i ? ",\n" : "\n", f);
    for (int k = 0; k < indent; k++) fputc(' ', f);
    coverage_write_discovery_row(f, g_tab.rows[i]);
  }
}

void coverage_write_ram_routine(FILE* f, const Tier2RamRoutine& r) {
  fprintf(f,
          "{\"entry_pc24\":\"0x%06X\",\"likely_len\":%u,\"terminated\":%s,\"hash\":\"0x%08X\",\"hits\":%llu,"
          "\"first_frame\":%d,\"first_caller\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
          "\"nondeterministic\":%s,\"bytes\":\"",
          r.entry, r.likely_length ? r.likely_length : (unsigned)kRamSnapshotBytes, r.likely_length ? "true" : "false",
          r.hash, (unsigned long long)r.hits, r.first_frame, r.first_caller, kMxWords[r.entry_key & 3],
          (unsigned)(r.entry_key >> 2 & 1), r.nondeterministic ? "true" : "false");
  for (int i = 0; i < kRamSnapshotBytes; i++) fprintf(f, "%02X", r.snapshot[i]);
  fputs("\"}", f);
}

void coverage_write_costs(FILE* f) {
  if (!g_tab.costs) return;
  bool first = true;
  // Scans every slot and prints only used ones, in slot order rather than in order of arrival.
  for (uint32_t i = 0; i < kCostRows; i++) {
    const Tier2Cost& c = g_tab.costs[i];
    if (!c.in_use) continue;
    if (!first) fputc(',', f);
    first = false;
    fprintf(f,
            "{\"record_kind\":\"instruction\",\"site_pc24\":0,\"processor\":\"%s\",\"target_pc24\":\"0x%06X\","
            "\"entry_mx\":\"M%uX%u\",\"emulation\":%u,\"interpreted_instructions\":%llu,\"guest_cycles\":%llu}",
            c.processor ? "sa1" : "snes_cpu", c.target, (unsigned)(c.variant >> 1), (unsigned)(c.variant & 1),
            (unsigned)c.emulation, (unsigned long long)c.instructions, (unsigned long long)c.cycles);
  }
}

// Writes one self-contained JSON line per call, holding the header fields plus the row.
void coverage_journal_row(const Tier2Discovery& row) {
  const char* title = title_id();
  FILE* f = coverage_journal_open(title);
  if (!f) {
    g_tab.journal_failures++;
    return;
  }
  write_header(f, "discovery", title);
  fputs("\"row\":", f);
  coverage_write_discovery_row(f, row);
  if (fputs("}\n", f) == EOF || ferror(f)) {
    // The error flag is cleared after counting, so the next write is judged on its own.
    clearerr(f);
    g_tab.journal_failures++;
  }
}

uint32_t coverage_discovery_count() { return g_tab.row_count; }
const Tier2Discovery* coverage_discovery_at(uint32_t row) {
  return row < g_tab.row_count ? &g_tab.rows[row] : nullptr;
}
int coverage_ram_routine_count() { return g_tab.ram_count; }
const Tier2RamRoutine* coverage_ram_routine_at(int i) {
  return i >= 0 && i < g_tab.ram_count ? &g_tab.ram[i] : nullptr;
}
uint64_t coverage_overflowed_tuples() { return g_tab.overflowed; }
uint64_t coverage_ram_routine_overflow() { return g_tab.ram_overflow; }
uint64_t coverage_dropped_cost_samples() { return g_tab.dropped_costs; }
// A failed journal open or path adds exactly one, however often writes were refused afterwards.
uint64_t coverage_journal_write_failures() { return g_tab.journal_failures + (g_set.failed ? 1 : 0); }
const Tier2Cost* coverage_cost_table() { return g_tab.costs; }

// Restores settings, identity, files and tables to their starting state and clears the environment
// cache, so each test resolves from scratch.
void coverage_reset_for_tests() {
  env_cache_clear_for_tests();
  journal_close(false);
  drop_discoveries();
  drop_costs();
  g_set = Settings{};
  g_id = Identity{};
  g_files = Files{};
  g_tab.overflowed = 0;
  g_tab.journal_failures = 0;
  g_tab.ram_count = 0;
  g_tab.ram_overflow = 0;
  g_coverage_on = false;
  g_clock = nullptr;
  g_fail_replace = false;
}

void coverage_set_clock_for_tests(time_t (*now)()) { g_clock = now; }
void coverage_fail_replace_for_tests(bool fail) { g_fail_replace = fail; }
