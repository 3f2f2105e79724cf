// The coverage capture ("tier2"): while it is on, the runtime records every site where control went
// to the interpreter instead of a native function (and how each visit ended), code run from work
// RAM, and what interpreted code cost, for later runs of the code generator. Each capture writes a
// JSON manifest (a complete checkpoint, replaced as one step) and a JSON-lines journal (one line per
// first observation, appended). Nothing in the program reads them back.
//
// The capture never stops the game and never throws: a failure prints its message, marks the
// capture failed or counts a journal-write failure, and an older manifest stays in place.
// Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>

// ---- settings ----

// Non-zero while the capture is on (resolving the setting first if it never was).
int coverage_capture_enabled();
// 1 when the launch options asked to show the coverage mod, else 0.
int coverage_mod_exposed();
// Where the current setting came from: "default", "mod", "config", "environment",
// "journal environment" or "launch".
const char* coverage_capture_source();
// The coverage mod feature's state (0 off, otherwise on); resolves again.
void coverage_set_mod_feature(int on);
// The launch options: the expose flag, the config value and the command-line value (each -1 unset,
// else 0 or 1); resolves again.
void coverage_set_launch(int expose, int config_value, int launch_value);
// The title's own default (GameInfo coverage flag); resolves again.
void coverage_set_title_default(int flag);

// The hot-path test of the interpreter: the resolved value, without resolving.
extern bool g_coverage_on;

// ---- identity and files ----

void coverage_set_identity(const char* rom_sha256, const char* module_id, const char* program_digest,
                           const char* mapper);
void coverage_set_generation_digest(const char* text);
using CoverageExportFn = void (*)();
void coverage_set_export_hook(CoverageExportFn fn);  // run when capture is switched off
using CoverageReasonFn = const char* (*)(uint32_t addr24, int variant_index);
void coverage_set_reason_fn(CoverageReasonFn fn);

// Once per frame: the checkpoint cadence (journal flushed each new second, a checkpoint after
// more than 4 seconds).
void coverage_frame_tick();
// The same check, for the interpreter every 16,384 instructions.
void coverage_cadence();
// Writes a checkpoint now (capture on and an identity present).
void coverage_export(const char* title);
// The journal, opened for appending on first use (capture on only); null after a failure.
FILE* coverage_journal_open(const char* title);
void coverage_journal_flush();
bool coverage_identity_present();
bool coverage_failed();
uint64_t coverage_next_sequence();  // increments first
// The paths of the current capture (empty before preparation or after a failure).
const char* coverage_manifest_path();
const char* coverage_journal_path();
const char* coverage_capture_id();

// The post-mortem report's execution-share line.
void execution_share_json(FILE* f);

// ---- tables ----

enum : uint8_t {
  kSiteIndirectDispatch = 0,
  kSiteIndirectGoto = 1,
  kSiteBankMiss = 2,
  kSiteCallGap = 3,
  kSiteGotoGap = 4,
};
enum : int { kOutcomeBail = 0, kOutcomeCompleted = 1, kOutcomeObserved = 2, kOutcomeYielded = 3 };

struct Tier2Discovery {
  uint32_t site;
  uint32_t target;
  uint8_t entry_key;  // bits 0-1 the width variant (M << 1 | X), bit 2 emulation
  uint8_t site_kind;
  uint64_t completed;
  uint64_t observed;
  uint64_t yielded;
  uint64_t pending;
  uint64_t sequence;
  uint32_t journaled;  // bit 0 entry, 1 bail, 2 completed, 3 observed, 4 yielded
  const char* fallback_reason;
  uint64_t bail;
  int32_t first_frame;
  int32_t last_frame;
};

constexpr int kRamSnapshotBytes = 512;
struct Tier2RamRoutine {
  uint32_t entry;
  uint32_t first_caller;
  uint8_t entry_key;
  uint8_t nondeterministic;
  uint16_t likely_length;  // always 0 (written out as 512)
  uint32_t hash;
  uint64_t hits;
  int32_t first_frame;
  uint8_t snapshot[kRamSnapshotBytes];
};

struct Tier2Cost {
  uint32_t target;
  uint8_t variant;
  uint8_t emulation;
  uint8_t in_use;
  uint8_t processor;  // 0 the console CPU, 1 the SA-1
  uint64_t instructions;
  uint64_t cycles;
};

constexpr uint32_t kDiscoveryCap = 65536;
constexpr int kRamRoutineCap = 64;
constexpr uint32_t kCostRows = 0x20000;

// Finds or makes the row; mode -1 counts an entry into the interpreter. -1 when capture is off or
// the table is full.
int coverage_discovery_row(uint32_t site, uint32_t target, uint8_t entry_key, uint8_t site_kind, int mode);
void coverage_record_outcome(uint32_t site, uint32_t target, uint8_t entry_key, uint8_t site_kind, int outcome);
void coverage_note_ram_routine(uint32_t target, uint32_t site, uint8_t entry_key);
void coverage_record_cost_snes(uint32_t target, uint8_t entry_key, uint8_t emulation, uint32_t cycles);
void coverage_record_cost(uint8_t processor, uint32_t target, uint8_t entry_key, uint8_t emulation, uint32_t cycles);
void coverage_reset_tables();

void coverage_write_discoveries(FILE* f, int indent);
void coverage_write_discovery_row(FILE* f, const Tier2Discovery& row);
void coverage_write_ram_routine(FILE* f, const Tier2RamRoutine& r);
void coverage_write_costs(FILE* f);
void coverage_journal_row(const Tier2Discovery& row);

// Read access for reports and tests.
uint32_t coverage_discovery_count();
const Tier2Discovery* coverage_discovery_at(uint32_t row);
int coverage_ram_routine_count();
const Tier2RamRoutine* coverage_ram_routine_at(int i);
uint64_t coverage_overflowed_tuples();
uint64_t coverage_ram_routine_overflow();
uint64_t coverage_dropped_cost_samples();
uint64_t coverage_journal_write_failures();
const Tier2Cost* coverage_cost_table();  // null before the first sample

// ---- test controls ----

// A fresh process's capture (settings, identity, files closed, tables dropped).
void coverage_reset_for_tests();
// The wall clock of the cadence (null = time()).
void coverage_set_clock_for_tests(time_t (*now)());
// Makes the manifest's replacing move fail while set.
void coverage_fail_replace_for_tests(bool fail);
