// The coverage capture: how its setting resolves, its tables, the JSON it writes, and its files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/env.h"
#include "runtime/coverage.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/wait_loops.h"
#include "runtime/watchdog.h"
#include "support/json_check.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// The environment variables that clean() unsets before and after each test, so a capture, journal,
// manifest, directory or verbose setting made by one test never reaches the next.
const char* const kVars[] = {"QUARTZLINE_TIER2_CAPTURE", "QUARTZLINE_TIER2", "QUARTZLINE_TIER2_JOURNAL",
                             "QUARTZLINE_TIER2_MANIFEST", "QUARTZLINE_COVERAGE_DIR", "QUARTZLINE_TIER2_VERBOSE"};

// Reads the whole file as bytes; a path that cannot be opened gives an empty string, which the
// tests then compare against or search in.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts newline characters only, so each journal line is counted once provided it ends with '\n'.
int count_lines(const std::string& text) { return (int)std::count(text.begin(), text.end(), '\n'); }

// What one writer puts into a file, as text.
template <typename Fn>
std::string written(Fn fn) {
  // The writer functions take a FILE*, so each one writes into an anonymous temporary file whose
  // contents are read back and returned.
  FILE* f = tmpfile();
  fn(f);
  // Flushes the writer's buffered output and rewinds, so the read loop starts at the first byte
  // written.
  fflush(f);
  std::string out;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // Closing a tmpfile also deletes it, so nothing is left on disk.
  fclose(f);
  return out;
}

// The fallback-reason callback, which ignores its arguments and always returns "missing_entry";
// the byte-for-byte JSON test expects exactly that string.
const char* reason_for_tests(uint32_t, int) { return "missing_entry"; }

// Each test starts and ends with the variables unset, the capture reset, work RAM zeroed, the CPU
// state reinitialised over that RAM and the frame counter at 0.
struct Coverage : ::testing::Test {
  std::string dir = test_temp_dir("coverage");
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  void clean() {
    // The variables are unset before the reset, so the reset sees none of a previous test's
    // settings.
    for (const char* v : kVars) unsetenv(v);
    coverage_reset_for_tests();
    // RAM routine snapshots read g_ram, and the hash expectation in the JSON test depends on these
    // bytes being zero.
    std::memset(g_ram, 0, kRamSize);
    cpu_state_init(&g_cpu, g_ram);
    g_frame_counter = 0;
  }
  // Capture on, files at dir/run.json and dir/run.jsonl, an identity present.
  void capture_to_run_json() {
    // The manifest is set before the reset and launch. The journal lands beside it as run.jsonl,
    // which the journal tests read.
    setenv("QUARTZLINE_TIER2_MANIFEST", (dir + "/run.json").c_str(), 1);
    coverage_reset_for_tests();
    // Arguments as the resolve test uses them: config -1 (unset) and launch 1 (on), so the source
    // is "launch".
    coverage_set_launch(0, -1, 1);
    coverage_set_reason_fn(reason_for_tests);
    // An identity must be present for an export. A later call with different values is what
    // triggers archiving in the identity test.
    coverage_set_identity("ab", "main", "", "lorom");
  }
};

// ---- settings ----

struct ResolveCase {
  const char* name;
  // For config and launch, -1 means unset, 0 off and 1 on; title_default and mod are 0 or 1.
  int title_default, mod, config, launch;
  const char* capture;  // QUARTZLINE_TIER2_CAPTURE, null unset
  const char* tier2;    // QUARTZLINE_TIER2
  const char* journal;  // QUARTZLINE_TIER2_JOURNAL
  // The expected coverage_capture_enabled() result after the three setter calls.
  int enabled;
  // The expected coverage_capture_source() label: "default", "mod", "config", "environment",
  // "journal environment" or "launch".
  const char* source;
  const char* message;  // expected on standard error, or null
};

TEST_F(Coverage, TheSettingResolvesFromItsSourcesInOrder) {
  // Read down the cases: launch outranks a valid word, a valid word outranks config and the
  // journal, config outranks the mod, and the mod or title default sits at the bottom. For
  // example, "maybe" with config 1 prints the warning and stays on through "config".
  const ResolveCase cases[] = {
      {"nothing set", 0, 0, -1, -1, nullptr, nullptr, nullptr, 0, "default", nullptr},
      {"title default", 1, 0, -1, -1, nullptr, nullptr, nullptr, 1, "default", nullptr},
      {"mod feature", 0, 1, -1, -1, nullptr, nullptr, nullptr, 1, "mod", nullptr},
      {"config off over the mod", 0, 1, 0, -1, nullptr, nullptr, nullptr, 0, "config", nullptr},
      {"Yes over config off", 0, 0, 0, -1, "Yes", nullptr, nullptr, 1, "environment", nullptr},
      {"launch off over Yes", 0, 0, 0, 0, "Yes", nullptr, nullptr, 0, "launch", nullptr},
      {"off over the title default", 1, 0, -1, -1, "off", nullptr, nullptr, 0, "environment", nullptr},
      {"maybe is ignored", 0, 0, 1, -1, "maybe", nullptr, nullptr, 1, "config",
       "[coverage] invalid boolean 'maybe'; override ignored\n"},
      {"8 characters are ignored silently", 0, 0, -1, -1, "truetrue", nullptr, nullptr, 0, "default", nullptr},
      {"QUARTZLINE_TIER2 when the first is unset", 0, 0, -1, -1, nullptr, "on", nullptr, 1, "environment", nullptr},
      {"QUARTZLINE_TIER2 when the first is empty", 0, 0, -1, -1, "", "1", nullptr, 1, "environment", nullptr},
      {"journal 0 neither enables nor names", 0, 0, -1, -1, nullptr, nullptr, "0", 0, "default", nullptr},
      {"a journal path enables", 0, 0, 0, -1, nullptr, nullptr, "/x/j.jsonl", 1, "journal environment", nullptr},
      {"a valid word outranks the journal", 0, 0, -1, -1, "no", nullptr, "/x/j.jsonl", 0, "environment", nullptr},
      {"an invalid word leaves the journal", 0, 0, -1, -1, "maybe", nullptr, "/x/j.jsonl", 1,
       "journal environment", "[coverage] invalid boolean 'maybe'; override ignored\n"},
      {"launch on over everything", 0, 0, 0, 1, "off", nullptr, nullptr, 1, "launch", nullptr},
  };
  for (const ResolveCase& c : cases) {
    // Each case starts clean; otherwise a variable set by one case would leak into the next.
    clean();
    if (c.capture) setenv("QUARTZLINE_TIER2_CAPTURE", c.capture, 1);
    if (c.tier2) setenv("QUARTZLINE_TIER2", c.tier2, 1);
    if (c.journal) setenv("QUARTZLINE_TIER2_JOURNAL", c.journal, 1);
    // Clears the env cache after the variables change, so the setters below read this case's
    // values.
    env_cache_clear_for_tests();
    ::testing::internal::CaptureStderr();
    // Resolution messages are printed inside these calls, which is why they run between
    // CaptureStderr and GetCapturedStderr.
    coverage_set_title_default(c.title_default);
    coverage_set_mod_feature(c.mod);
    coverage_set_launch(0, c.config, c.launch);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(coverage_capture_enabled(), c.enabled) << c.name;
    EXPECT_STREQ(coverage_capture_source(), c.source) << c.name;
    // The message is searched for rather than compared exactly; the cases without a message
    // require standard error to be empty.
    if (c.message) EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    else EXPECT_EQ(err, "") << c.name;
  }
}

TEST_F(Coverage, SwitchingOffExportsThroughTheHook) {
  // Static, so the capture-less lambda (convertible to the hook's function type) can reach it. It
  // is reset below because a static keeps its value across repeated runs.
  static int exports;
  exports = 0;
  // Only an on-to-off transition calls the hook: on then off gives one export, and a second off
  // gives none.
  coverage_set_export_hook([] { exports++; });
  coverage_set_launch(0, -1, 1);
  EXPECT_EQ(exports, 0);
  coverage_set_launch(0, -1, 0);
  EXPECT_EQ(exports, 1);
  coverage_set_launch(0, -1, 0);
  EXPECT_EQ(exports, 1);  // only a change from on to off
}

// ---- tables ----

TEST_F(Coverage, Discovery65537CountsOneOverflowedTuple) {
  coverage_set_launch(0, -1, 1);
  // Fills the table with kDiscoveryCap distinct sites, each returning its own row index in order.
  for (uint32_t i = 0; i < kDiscoveryCap; i++) ASSERT_EQ(coverage_discovery_row(i, 0x8000, 0, 0, 0), (int)i);
  // One tuple beyond the cap gets no row, returns -1 and is counted in
  // coverage_overflowed_tuples().
  EXPECT_EQ(coverage_discovery_row(kDiscoveryCap, 0x8000, 0, 0, 0), -1);
  EXPECT_EQ(coverage_discovery_count(), kDiscoveryCap);
  EXPECT_EQ(coverage_overflowed_tuples(), 1u);
  // Looking up an existing tuple when the table is full neither fails nor adds to the overflow
  // count.
  EXPECT_EQ(coverage_discovery_row(5, 0x8000, 0, 0, 0), 5);  // a known row is still found
  EXPECT_EQ(coverage_overflowed_tuples(), 1u);
}

TEST_F(Coverage, NothingIsRecordedWithCaptureOff) {
  coverage_set_launch(0, -1, 0);
  // With capture off, every recording call is a no-op: no row, no RAM routine, and the cost table
  // pointer stays null.
  EXPECT_EQ(coverage_discovery_row(1, 2, 0, 0, -1), -1);
  coverage_note_ram_routine(0x7E2000, 1, 0);
  coverage_record_cost_snes(0x8000, 0, 0, 2);
  EXPECT_EQ(coverage_discovery_count(), 0u);
  EXPECT_EQ(coverage_ram_routine_count(), 0);
  EXPECT_EQ(coverage_cost_table(), nullptr);
}

TEST_F(Coverage, AnEntryThenACompletedOutcomeWritesTwoJournalLines) {
  capture_to_run_json();
  // Here the last argument is -1, and the new row starts with one pending entry, waiting for an
  // outcome.
  ASSERT_EQ(coverage_discovery_row(0x8031, 0x80AE, 0, kSiteIndirectDispatch, -1), 0);
  EXPECT_EQ(coverage_discovery_at(0)->pending, 1u);
  coverage_record_outcome(0x8031, 0x80AE, 0, kSiteIndirectDispatch, kOutcomeCompleted);
  const Tier2Discovery* d = coverage_discovery_at(0);
  EXPECT_EQ(d->pending, 0u);
  EXPECT_EQ(d->completed, 1u);
  // A second visit of each kind writes nothing new.
  coverage_discovery_row(0x8031, 0x80AE, 0, kSiteIndirectDispatch, -1);
  coverage_record_outcome(0x8031, 0x80AE, 0, kSiteIndirectDispatch, kOutcomeCompleted);
  // Flushed first, so the file holds the journal lines before it is read.
  coverage_journal_flush();
  const std::string journal = read_all(dir + "/run.jsonl");
  ASSERT_EQ(count_lines(journal), 2) << journal;
  std::istringstream lines(journal);
  std::string line;
  while (std::getline(lines, line)) EXPECT_TRUE(json_check::valid(line)) << line;
  // The entry line: pending 1, no bails, sequence 1.
  EXPECT_NE(journal.find("\"pending_hits\":1,\"bail_hits\":0,\"sequence\":1,"), std::string::npos) << journal;
  // The outcome line: completed 1 and pending back to 0.
  EXPECT_NE(journal.find("\"completed_hits\":1,\"yielded_hits\":0,\"pending_hits\":0,"), std::string::npos);
}

TEST_F(Coverage, YieldsBailsAndObservationsCountApart) {
  capture_to_run_json();
  // Three entries leave pending at 3. The yield and the first two bails take it to 0, and the
  // third bail still counts, giving bail 3.
  for (int i = 0; i < 3; i++) coverage_discovery_row(0x8000, 0x9000, 3, kSiteIndirectDispatch, -1);
  coverage_record_outcome(0x8000, 0x9000, 3, kSiteIndirectDispatch, kOutcomeYielded);
  coverage_record_outcome(0x8000, 0x9000, 3, kSiteIndirectDispatch, kOutcomeBail);
  coverage_record_outcome(0x8000, 0x9000, 3, kSiteIndirectDispatch, kOutcomeBail);
  coverage_record_outcome(0x8000, 0x9000, 3, kSiteIndirectDispatch, kOutcomeBail);  // no entry left pending
  // An observation at another site and kind opens its own row (row 1) without a prior entry, and
  // leaves row 0's observed count at 0.
  coverage_record_outcome(0x8010, 0x9000, 3, kSiteCallGap, kOutcomeObserved);
  const Tier2Discovery* d = coverage_discovery_at(0);
  EXPECT_EQ(d->yielded, 1u);
  EXPECT_EQ(d->bail, 3u);
  EXPECT_EQ(d->pending, 0u);
  EXPECT_EQ(d->observed, 0u);
  const Tier2Discovery* gap = coverage_discovery_at(1);
  EXPECT_EQ(gap->observed, 1u);
  EXPECT_EQ(gap->pending, 0u);
  coverage_journal_flush();
  // First entry, first yield, first bail and first observation each give a line; the repeated
  // entries and bails give none.
  EXPECT_EQ(count_lines(read_all(dir + "/run.jsonl")), 4);  // entry, yielded, bail, observed
}

TEST_F(Coverage, ARoutineRewrittenBetweenHitsTurnsNondeterministic) {
  coverage_set_launch(0, -1, 1);
  // Address $7E2000 reads work RAM offset $2000, so this byte becomes snapshot[0].
  g_ram[0x2000] = 0xA9;
  // The third argument is the entry key; the same address noted later with 0 becomes a separate
  // routine.
  coverage_note_ram_routine(0x7E2000, 0x8123, 2);
  ASSERT_EQ(coverage_ram_routine_count(), 1);
  const Tier2RamRoutine* r = coverage_ram_routine_at(0);
  EXPECT_EQ(r->first_caller, 0x8123u);
  EXPECT_EQ(r->snapshot[0], 0xA9);
  // Same bytes on the second hit, so the routine stays deterministic.
  coverage_note_ram_routine(0x7E2000, 0x8123, 2);
  EXPECT_EQ(r->nondeterministic, 0);
  // Changes the snapshot's second byte; the third hit re-reads, sees the difference and marks the
  // routine nondeterministic.
  g_ram[0x2001] = 0x42;
  coverage_note_ram_routine(0x7E2000, 0x8123, 2);
  EXPECT_EQ(r->nondeterministic, 1);
  EXPECT_EQ(r->hits, 3u);
  // The same address with other widths is another routine; bank $7F reads the upper 64 KiB.
  g_ram[0x13000] = 0x60;
  coverage_note_ram_routine(0x7E2000, 0x8123, 0);
  coverage_note_ram_routine(0x7F3000, 0x8123, 0);
  // The three routines are $7E2000 with key 2, $7E2000 with key 0, and $7F3000 with key 0.
  ASSERT_EQ(coverage_ram_routine_count(), 3);
  EXPECT_EQ(coverage_ram_routine_at(2)->snapshot[0], 0x60);
}

TEST_F(Coverage, PastSixtyFourHitsOnlyEvery256thHitReReads) {
  coverage_set_launch(0, -1, 1);
  coverage_note_ram_routine(0x7E4000, 0x8000, 0);
  const Tier2RamRoutine* r = coverage_ram_routine_at(0);
  while (r->hits < 64) coverage_note_ram_routine(0x7E4000, 0x8000, 0);
  g_ram[0x4000] = 1;  // rewritten once 64 hits are counted
  // Hits 65 through 256 do not compare the bytes, so the earlier write stays unseen.
  while (r->hits < 256) {
    coverage_note_ram_routine(0x7E4000, 0x8000, 0);
    ASSERT_EQ(r->nondeterministic, 0) << r->hits;
  }
  coverage_note_ram_routine(0x7E4000, 0x8000, 0);  // the 257th hit: hits was 256
  EXPECT_EQ(r->nondeterministic, 1);
}

TEST_F(Coverage, OnlyBanks7EAnd7FHoldRamRoutines) {
  coverage_set_launch(0, -1, 1);
  // Bank 0, $7D, $80, $FE, $FF and $C0 targets are all refused; only banks $7E and $7F are
  // recorded.
  for (uint32_t target : {0x000100u, 0x7D2000u, 0x802000u, 0xFE2000u, 0xFF0000u, 0xC00000u})
    coverage_note_ram_routine(target, 0x8000, 0);
  EXPECT_EQ(coverage_ram_routine_count(), 0);
  // Two more distinct bank-$7E targets than the table holds. The two left over are counted as
  // overflow, not stored.
  for (int i = 0; i < kRamRoutineCap + 2; i++) coverage_note_ram_routine(0x7E0000 + (uint32_t)i * 16, 0x8000, 0);
  EXPECT_EQ(coverage_ram_routine_count(), kRamRoutineCap);
  EXPECT_EQ(coverage_ram_routine_overflow(), 2u);
}

TEST_F(Coverage, ThirtyTwoProbesWithoutASlotDropACostSample) {
  coverage_set_launch(0, -1, 1);
  // Targets $20000 apart share their first slot (the slot keeps 17 bits).
  for (uint32_t k = 0; k < 32; k++) coverage_record_cost_snes(k * 0x20000, 0, 0, 3);
  EXPECT_EQ(coverage_dropped_cost_samples(), 0u);
  // The 33rd colliding target finds no slot within 32 probes, and its sample is dropped and
  // counted.
  coverage_record_cost_snes(32 * 0x20000, 0, 0, 3);
  EXPECT_EQ(coverage_dropped_cost_samples(), 1u);
  // Target 0's row had 1 instruction and 3 cycles. This sample adds 1 instruction and 0 cycles, so
  // the totals become 2 instructions and 3 + 0 = 3 cycles. The test expects 4, so a fourth cycle
  // has to come from this call.
  coverage_record_cost_snes(0, 0, 0, 0);  // a known row still counts; the CPU caller charges 1 at least
  // Processor 1 keeps its own row even at target 0, so the table holds 32 CPU rows plus 1 for this
  // processor, 33 in all.
  coverage_record_cost(1, 0, 1, 1, 5);    // the SA-1's own row
  uint64_t insns = 0, cycles = 0;
  int rows = 0;
  for (uint32_t i = 0; i < kCostRows; i++) {
    const Tier2Cost& c = coverage_cost_table()[i];
    if (!c.in_use) continue;
    rows++;
    // Picks the CPU's row for target 0 and skips the other processor's row at the same target.
    if (c.target == 0 && c.processor == 0) insns = c.instructions, cycles = c.cycles;
  }
  EXPECT_EQ(rows, 33);
  EXPECT_EQ(insns, 2u);
  EXPECT_EQ(cycles, 4u);
}

// ---- JSON ----

TEST_F(Coverage, EachRowIsWrittenByteForByte) {
  capture_to_run_json();
  // The frame counter at the entry becomes first_frame (7); at the outcome it becomes last_frame
  // (9).
  g_frame_counter = 7;
  // Key 6 is written as entry_mx "M1X0" with emulation 1. The entry and the outcome take sequence
  // numbers 1 and 2.
  coverage_discovery_row(0x008031, 0x7E2000, 6, kSiteGotoGap, -1);
  g_frame_counter = 9;
  // Because the target is in bank $7E, this outcome also notes a RAM routine, at frame 9 with
  // caller $008031.
  coverage_record_outcome(0x008031, 0x7E2000, 6, kSiteGotoGap, kOutcomeCompleted);
  EXPECT_EQ(written([](FILE* f) { coverage_write_discovery_row(f, *coverage_discovery_at(0)); }),
            "{\"site_pc24\":\"0x008031\",\"target_pc24\":\"0x7E2000\",\"entry_mx\":\"M1X0\",\"emulation\":1,"
            "\"site_kind\":\"goto_gap\",\"fallback_reason\":\"missing_entry\",\"observed_hits\":0,"
            "\"completed_hits\":1,\"yielded_hits\":0,\"pending_hits\":0,\"bail_hits\":0,\"sequence\":2,"
            "\"first_frame\":7,\"last_frame\":9}");

  // The outcome noted the RAM routine: 512 zero bytes, whose FNV-1a is 512 rounds of multiplying
  // by 16,777,619 from 0x811C9DC5 (XOR with a zero byte changes nothing).
  ASSERT_EQ(coverage_ram_routine_count(), 1);
  uint32_t h = 0x811C9DC5u;
  for (int i = 0; i < 512; i++) h *= 16777619u;
  char hash[16];
  // Writes "0x" and eight uppercase hex digits; 16 bytes leaves room for the terminator.
  snprintf(hash, sizeof hash, "0x%08X", h);
  // 512 bytes written as two hex digits each gives 1024 '0' characters.
  EXPECT_EQ(written([](FILE* f) { coverage_write_ram_routine(f, *coverage_ram_routine_at(0)); }),
            "{\"entry_pc24\":\"0x7E2000\",\"likely_len\":512,\"terminated\":false,\"hash\":\"" + std::string(hash) +
                "\",\"hits\":1,\"first_frame\":9,\"first_caller\":\"0x008031\",\"entry_mx\":\"M1X0\","
                "\"emulation\":1,\"nondeterministic\":false,\"bytes\":\"" + std::string(1024, '0') + "\"}");

  // Both samples land in one row: 2 instructions and 4 + 6 = 10 cycles. Key 3 is written as "M1X1"
  // with emulation 0.
  coverage_record_cost_snes(0x00812A, 3, 0, 4);
  coverage_record_cost_snes(0x00812A, 3, 0, 6);
  EXPECT_EQ(written([](FILE* f) { coverage_write_costs(f); }),
            "{\"record_kind\":\"instruction\",\"site_pc24\":0,\"processor\":\"snes_cpu\",\"target_pc24\":"
            "\"0x00812A\",\"entry_mx\":\"M1X1\",\"emulation\":0,\"interpreted_instructions\":2,\"guest_cycles\":10}");
}

TEST_F(Coverage, TheExecutionShareLine) {
  g_interp_rings.step_count = 1000;
  interp_total_cycles = 2500;
  g_cpu.cycles = 10000;
  g_cpu.master_clock = 123456;
  g_frame_counter = 42;
  // The percentages come from interp cycles over CPU cycles: 2500 / 10000 = 25.0000 for the
  // interpreter and 75.0000 for the rest.
  EXPECT_EQ(written(execution_share_json),
            "  \"execution_share\": {\"frame\": 42, \"interp_insns\": 1000, \"interp_cycles\": 2500, \"cpu_cycles\": "
            "10000, \"master_cycles\": 123456, \"interp_cycle_pct\": 25.0000, \"aot_cycle_pct\": 75.0000},\n");
  g_cpu.cycles = 0;
  // With zero CPU cycles, both percentages are written as 0.0000.
  EXPECT_NE(written(execution_share_json).find("\"interp_cycle_pct\": 0.0000, \"aot_cycle_pct\": 0.0000"),
            std::string::npos);
  // clean() resets neither of these globals, so the test restores them itself.
  g_interp_rings.step_count = 0;
  interp_total_cycles = 0;
}

// ---- files ----

TEST_F(Coverage, AFixedManifestNamesItsJournalAndCheckpointsParse) {
  capture_to_run_json();
  ::testing::internal::CaptureStderr();
  coverage_discovery_row(0x8000, 0x7E1000, 0, 0, -1);
  coverage_record_cost_snes(0x8000, 0, 0, 2);
  coverage_export("vortles1");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The first export prints the enabling source and the manifest path.
  EXPECT_NE(err.find("[coverage] enabled (launch); export: " + dir + "/run.json\n"), std::string::npos) << err;
  // The journal path is the manifest path with "l" appended.
  EXPECT_STREQ(coverage_journal_path(), (dir + "/run.jsonl").c_str());
  const std::string manifest = read_all(dir + "/run.json");
  EXPECT_TRUE(json_check::valid(manifest)) << manifest;
  EXPECT_NE(manifest.find("\"schema\":\"quartzline tier2 coverage v2\""), std::string::npos);
  EXPECT_NE(manifest.find("\"distinct_sites\":1,"), std::string::npos);
  // The temporary written during the checkpoint does not remain after the replace.
  EXPECT_FALSE(fs::exists(dir + "/run.json.tmp"));
  EXPECT_FALSE(coverage_failed());
}

TEST_F(Coverage, APathOver1023CharactersFailsWithItsMessage) {
  // A directory name long enough to push the path past 1023 characters.
  setenv("QUARTZLINE_COVERAGE_DIR", (dir + "/" + std::string(1030, 'd')).c_str(), 1);
  coverage_reset_for_tests();
  coverage_set_launch(0, -1, 1);
  coverage_set_identity("ab", "main", "", "lorom");
  ::testing::internal::CaptureStderr();
  coverage_export("vortles1");
  // With the path refused, the journal cannot be opened either.
  EXPECT_EQ(coverage_journal_open("vortles1"), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[coverage] cannot create capture directory/path\n"), std::string::npos) << err;
  EXPECT_TRUE(coverage_failed());
  // After the failure, no manifest path is kept.
  EXPECT_STREQ(coverage_manifest_path(), "");
  EXPECT_EQ(coverage_journal_write_failures(), 1u);
}

TEST_F(Coverage, AFailedRenameKeepsTheOlderManifest) {
  capture_to_run_json();
  coverage_discovery_row(0x8000, 0x9000, 0, 0, 0);
  ::testing::internal::CaptureStderr();
  coverage_export("vortles1");
  const std::string before = read_all(dir + "/run.json");
  coverage_discovery_row(0x8001, 0x9000, 0, 0, 0);
  // Forces the replace step of the next export to fail; it is switched back at once so later
  // exports work.
  coverage_fail_replace_for_tests(true);
  coverage_export("vortles1");
  coverage_fail_replace_for_tests(false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[coverage] checkpoint failed; previous export retained: " + dir + "/run.json\n"),
            std::string::npos)
      << err;
  // The failed checkpoint leaves the first export intact, still counting one site.
  EXPECT_EQ(read_all(dir + "/run.json"), before);
  EXPECT_NE(before.find("\"distinct_sites\":1,"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir + "/run.json.tmp"));
}

// A file or a link someone left at the name the checkpoint's temporary once had (run.json.tmp) is
// left as it is and never written through: the checkpoint goes to a temporary of its own.
TEST_F(Coverage, AFileOrLinkAtTheOldTemporaryNameIsLeftAlone) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    const std::string at = dir + "/run.json.tmp", outside = dir + "/outside";
    // Removes what the previous iteration left, so each case starts with no manifest and no
    // temporary.
    fs::remove(at);
    fs::remove(dir + "/run.json");
    // The file a link would point to; it must come through unchanged.
    std::ofstream(outside) << "NOT THE CAPTURE'S";
    if (link) fs::create_symlink(outside, at);
    else std::ofstream(at) << "PLANTED";
    capture_to_run_json();
    ::testing::internal::CaptureStderr();
    coverage_discovery_row(0x8000, 0x9000, 0, 0, 0);
    coverage_export("vortles1");
    ::testing::internal::GetCapturedStderr();
    const std::string manifest = read_all(dir + "/run.json");
    EXPECT_TRUE(json_check::valid(manifest)) << manifest;
    EXPECT_NE(manifest.find("\"distinct_sites\":1,"), std::string::npos) << manifest;
    // The manifest is written as a regular file in its own right, never through a planted link.
    EXPECT_FALSE(fs::is_symlink(dir + "/run.json"));
    EXPECT_EQ(fs::is_symlink(at), link);
    EXPECT_EQ(read_all(at), link ? "NOT THE CAPTURE'S" : "PLANTED");
    EXPECT_EQ(read_all(outside), "NOT THE CAPTURE'S");
    // clean() between iterations, since TearDown runs only once, after both.
    clean();
  }
}

TEST_F(Coverage, ANewIdentityArchivesTheFixedManifestsCheckpoint) {
  capture_to_run_json();
  ::testing::internal::CaptureStderr();
  coverage_export("vortles1");
  // The identity the first export was written under; its archive file name includes this id.
  const std::string first_id = coverage_capture_id();
  // A different identity makes the next export move the old manifest to run.json.<old
  // id>.previous.json before writing.
  coverage_set_identity("cd", "main", "", "hirom");
  coverage_export("vortles1");
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(dir + "/run.json." + first_id + ".previous.json"));
  EXPECT_NE(read_all(dir + "/run.json").find("\"mapper\":\"hirom\""), std::string::npos);
  EXPECT_NE(first_id, coverage_capture_id());

  // When the archive cannot be made (a folder has its name), the next capture writes beside it once.
  const std::string second_id = coverage_capture_id();
  // A directory at the archive's name makes the move impossible.
  fs::create_directory(dir + "/run.json." + second_id + ".previous.json");
  ::testing::internal::CaptureStderr();
  coverage_set_identity("ef", "main", "", "lorom");
  coverage_export("vortles1");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[coverage] could not archive prior checkpoint: " + dir + "/run.json\n"), std::string::npos)
      << err;
  // Instead, this capture writes to run.json.<id>.json, and the existing run.json stays in place.
  const std::string own = dir + "/run.json." + coverage_capture_id() + ".json";
  EXPECT_STREQ(coverage_manifest_path(), own.c_str());
  EXPECT_TRUE(fs::exists(own));
  EXPECT_NE(read_all(dir + "/run.json").find("\"mapper\":\"hirom\""), std::string::npos);  // kept
}

time_t g_now = 1000;
// Replaces the wall clock so the test controls exactly how many seconds have passed.
time_t test_clock() { return g_now; }

TEST_F(Coverage, ACheckpointFollowsAfterMoreThanFourSeconds) {
  capture_to_run_json();
  coverage_set_clock_for_tests(test_clock);
  g_now = 1000;
  ::testing::internal::CaptureStderr();
  coverage_frame_tick();  // the checkpoint start
  g_now = 1004;
  // Four seconds after the start is not more than four, so no checkpoint is written.
  coverage_frame_tick();
  EXPECT_FALSE(fs::exists(dir + "/run.json"));
  g_now = 1005;
  // Five seconds is more than four, so this tick writes run.json and restarts the count at 1005.
  coverage_frame_tick();
  EXPECT_TRUE(fs::exists(dir + "/run.json"));
  // Removed so that the next write can be detected.
  fs::remove(dir + "/run.json");
  g_now = 1009;
  coverage_frame_tick();
  EXPECT_FALSE(fs::exists(dir + "/run.json"));  // the count restarted at 1005
  g_now = 1010;
  // 1010 − 1005 = 5 seconds, so a checkpoint is written again.
  coverage_frame_tick();
  EXPECT_TRUE(fs::exists(dir + "/run.json"));
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
