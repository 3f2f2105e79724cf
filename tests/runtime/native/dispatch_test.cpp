/*
 * Exercises the dispatch layer against a six-entry module bound in SetUp. It covers exact lookup
 * by 24-bit address, choosing a body by the M/X width flags, fallback reasons, bank mirroring that
 * depends on the loaded board, RAM guards hashed over work RAM, call and jump semantics, and the
 * JSON event log. Every body is an instance of the body template, which records what it saw into
 * g_seen. SetUp writes four bytes at $7E:2000 and stores their hash as the expected guard value,
 * so that guard matches until a test rewrites one of those bytes.
 */
#include "runtime/dispatch.h"

#include <string>
#include <vector>

#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "native_fixture.h"
#include "support/synth_image.h"

namespace {
// Snapshot of the most recent body call: how many calls ran, the host_return_valid and PB the body
// observed, and that body's Id.
struct Seen {
  int calls;
  uint8_t hrv;
  uint8_t pb;
  uint32_t which;
};
Seen g_seen;

// One distinct function per Id, so the tests can tell which variant ran. Only Id 0x99 returns
// nonzero (5), which lets the jump test see a body's result passed back unchanged.
template <uint32_t Id>
uint32_t body(CpuState* cpu) {
  g_seen.calls++;
  g_seen.hrv = cpu->host_return_valid;
  g_seen.pb = cpu->PB;
  g_seen.which = Id;
  return Id == 0x99 ? 5 : 0;
}

// Entries sorted by address; $80:8123 has only an M1X1 body, $7E:2000 and $7E:3000 live in RAM.
const DispatchEntry kEntries[] = {
    {0x008000, {body<1>, body<2>, body<3>, body<4>}, 0},
    {0x009000, {nullptr, nullptr, nullptr, body<0x99>}, 0},
    {0x7E2000, {body<0x20>, body<0x20>, body<0x20>, body<0x20>}, 0},
    {0x7E3000, {body<0x30>, body<0x30>, body<0x30>, body<0x30>}, 0},
    {0x808123, {nullptr, nullptr, nullptr, body<0x81>}, 2},
    {0xC08000, {body<0xC0>, body<0xC0>, body<0xC0>, body<0xC0>}, 0},
};
// The first record covers the four bytes SetUp writes at $7E:2000, and its expected_fnv is filled
// in there. $7E:3000 has an entry but no record, which is the "ram_guard_missing" case.
RamGuardRecord g_guards[] = {{0x7E2000, 4, 0}, {0xFFFFFFFF, 0, 0}};
// The counts 6 and 2 must match the lengths of kEntries and g_guards.
ProgramModule g_module{"main", nullptr, kEntries, 6, g_guards, 2, 0, {}, nullptr, nullptr};

struct DispatchTest : NativeFixture {
  // Null unless load_board ran. TearDown detaches it from the bus before destroying it, so the bus
  // does not keep a pointer to a freed console.
  SnesConsole* console = nullptr;
  void SetUp() override {
    NativeFixture::SetUp();
    g_seen = {};
    // Four bytes of a routine placed in work RAM at $7E:2000 (g_ram offset 0x2000). The fixture
    // reset has just zeroed the rest.
    g_ram[0x2000] = 0xA9;
    g_ram[0x2001] = 0x01;
    g_ram[0x2002] = 0x60;
    g_ram[0x2003] = 0xEA;
    // Must run after the bytes are written, so ram_guard_check passes until a test changes them.
    g_guards[0].expected_fnv = ram_guard_hash(&g_cpu, 0x7E2000, 4);
    // Bound after the fixture reset, so every test dispatches through this module.
    dispatch_bind_module(&g_module);
  }
  void TearDown() override {
    bus_attach_console(nullptr);
    if (console) snes_destroy(console);
    NativeFixture::TearDown();
  }
  // Builds a console over the shared g_ram, loads a 128 KiB synthetic LoROM image as the given
  // board type, and attaches it to the bus. A failed ASSERT only returns from this helper, not
  // from the test.
  void load_board(uint8_t type) {
    console = snes_create(g_ram);
    ASSERT_NE(console, nullptr);
    SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x20000);
    ASSERT_TRUE(cart_load(console->cart, type, img.bytes.data(), (uint32_t)img.bytes.size(), 0));
    bus_attach_console(console);
  }
  // The two flags pick the variant slot: slot = M*2 + Xf, so M1X1 is slot 3.
  void set_mx(int m, int x) {
    g_cpu.M = (uint8_t)m;
    g_cpu.Xf = (uint8_t)x;
  }
};

TEST_F(DispatchTest, LookupAndVariantByWidths) {
  EXPECT_EQ(dispatch_lookup(0x008000), &kEntries[0]);
  EXPECT_EQ(dispatch_lookup(0xC08000), &kEntries[5]);
  // Lookup only matches an exact entry address; one byte past $00:8000 is a miss.
  EXPECT_EQ(dispatch_lookup(0x008001), nullptr);
  EXPECT_EQ(dispatch_lookup(0x000000), nullptr);
  EXPECT_EQ(dispatch_lookup(0xFFFFFF), nullptr);
  const struct {
    int m, x;
    uint32_t which;
  } widths[] = {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}};
  for (const auto& w : widths) {
    set_mx(w.m, w.x);
    RecompFunc f = dispatch_variant(&g_cpu, 0x008000);
    ASSERT_NE(f, nullptr);
    f(&g_cpu);
    EXPECT_EQ(g_seen.which, w.which);
  }
  set_mx(0, 0);
  // $00:9000 has only an M1X1 body, so with M0X0 there is no variant and no body. The second
  // argument of dispatch_fallback_reason is the width index, and at 3 the same address reports a
  // compiled entry.
  EXPECT_EQ(dispatch_variant(&g_cpu, 0x009000), nullptr);
  EXPECT_EQ(dispatch_has_body(&g_cpu, 0x009000), 0);
  EXPECT_STREQ(dispatch_fallback_reason(0x009000, 0), "missing_exact_variant");
  EXPECT_STREQ(dispatch_fallback_reason(0x00A000, 0), "missing_entry");
  EXPECT_STREQ(dispatch_fallback_reason(0x009000, 3), "compiled_entry_available_check_policy");
}

// $00:8123 has no entry; $80:8123 has one. Whether it may stand in depends on the board.
TEST_F(DispatchTest, MirrorRetryFollowsTheBoardsMapping) {
  // M1X1 (mx 3) matches the only body stored at $80:8123.
  set_mx(1, 1);
  const struct {
    const char* what;
    int board;  // -1 none
    bool mirrored;
  } cases[] = {
      {"no cartridge", -1, true},
      {"LoROM: both banks map the same ROM", kCartLoRom, true},
      {"SuperFX: no shared ROM pointer", kCartSuperFx, false},
  };
  // Each case tears down the previous console, so the first case runs with nothing attached and
  // later cases see only their own board.
  for (const auto& c : cases) {
    if (console) {
      bus_attach_console(nullptr);
      snes_destroy(console);
      console = nullptr;
    }
    if (c.board >= 0) load_board((uint8_t)c.board);
    g_seen = {};
    // Cleared so that the single bounce below is events[0] and total is exactly 1.
    std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    EXPECT_EQ(dispatch_mirror_ok(0x008123), c.mirrored ? 1 : 0) << c.what;
    EXPECT_EQ(dispatch_has_body(&g_cpu, 0x008123), c.mirrored ? 1 : 0) << c.what;
    // The 2 is the last field of the $80:8123 entry, reported only when the mirror is allowed.
    EXPECT_EQ(dispatch_inline_bytes(0x008123), c.mirrored ? 2 : 0) << c.what;
    // The bounce returns 0 in every case; only the body call count shows whether the mirrored
    // entry ran.
    EXPECT_EQ(dispatch_bounce(&g_cpu, 0x008123, 2), 0u) << c.what;
    EXPECT_EQ(g_seen.calls, c.mirrored ? 1 : 0) << c.what;
    ASSERT_EQ(g_dispatch_log.total, 1u);
    EXPECT_EQ(g_dispatch_log.events[0].pc24, 0x008123u);
    // A bounce has no calling site, so it logs 0xFFFFFF as its source.
    EXPECT_EQ(g_dispatch_log.events[0].source_pc24, 0xFFFFFFu);
    EXPECT_EQ(g_dispatch_log.events[0].found, c.mirrored ? 1 : 0) << c.what;
    EXPECT_EQ(g_dispatch_log.events[0].mirror, c.mirrored ? 1 : 0) << c.what;
    EXPECT_EQ(g_dispatch_log.events[0].mx, 3);
  }
  // High ROM banks mirror only on a HiROM board.
  EXPECT_EQ(dispatch_mirror_ok(0x408000), 0);
}

TEST_F(DispatchTest, RamGuardMatchMismatchAndMissing) {
  set_mx(1, 1);
  testing::internal::CaptureStderr();
  // A guard whose hash matches, and a ROM address, both give 0.
  EXPECT_EQ(ram_guard_check(&g_cpu, 0x7E2000), 0);
  EXPECT_EQ(ram_guard_check(&g_cpu, 0x008000), 0);  // ROM is never guarded
  EXPECT_STREQ(dispatch_fallback_reason(0x7E2000, 3), "compiled_entry_available_check_policy");
  EXPECT_EQ(dispatch_has_body(&g_cpu, 0x7E2000), 1);
  uint32_t expected = g_guards[0].expected_fnv;
  // Changing one guarded byte changes the live hash, so the stored expected value no longer
  // matches.
  g_ram[0x2001] = 0x02;  // the routine in RAM was rewritten
  uint32_t got = ram_guard_hash(&g_cpu, 0x7E2000, 4);
  EXPECT_STREQ(dispatch_fallback_reason(0x7E2000, 3), "ram_guard_mismatch");
  EXPECT_STREQ(dispatch_fallback_reason(0x7E3000, 3), "ram_guard_missing");
  // Eight rejections per site print only on the 1st, 2nd, 4th and 8th occurrence, which gives the
  // four lines counted below. No body runs at all.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(dispatch_variant(&g_cpu, 0x7E2000), nullptr);
    EXPECT_EQ(dispatch_bounce(&g_cpu, 0x7E3000, 2), 0u);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_seen.calls, 0);
  char line[256];
  for (int n : {1, 2, 4, 8}) {
    snprintf(line, sizeof line,
             "[ram-guard] $7E2000 live WRAM bytes no longer match the recompiled snapshot (expected FNV %08X, got "
             "%08X); running interpreter floor [x%d]\n",
             expected, got, n);
    EXPECT_NE(err.find(line), std::string::npos) << line;
    snprintf(line, sizeof line,
             "[ram-guard] $7E3000 has an AOT body but no guard record; refusing to bounce, running interpreter floor "
             "[x%d]\n",
             n);
    EXPECT_NE(err.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(count_lines_with(err, "[ram-guard] $7E2000"), 4);
  EXPECT_EQ(count_lines_with(err, "[ram-guard] $7E3000"), 4);
  // Restoring the byte brings the hash back to the expected value.
  g_ram[0x2001] = 0x01;
  EXPECT_EQ(ram_guard_check(&g_cpu, 0x7E2000), 0);
}

// Forty distinct unguarded sites fill the 32-slot report. The 8 sites past capacity are added to
// slot 0, so count[0] = 1 + 8 = 9, while slot 31 holds only its own sighting.
TEST_F(DispatchTest, GuardReportSharesTheFirstCounterWhenFull) {
  testing::internal::CaptureStderr();
  for (uint32_t i = 0; i < 40; ++i) ram_guard_check(&g_cpu, 0x7F0000 + i);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_guard_report.sites, 32);
  EXPECT_EQ(g_guard_report.count[0], 9u);
  EXPECT_EQ(g_guard_report.count[31], 1u);
}

TEST_F(DispatchTest, CallSetsReturnKindAndBankThenRestoresTheBank) {
  set_mx(1, 1);
  g_cpu.PB = 0x12;
  // A kind-3 (long) call runs the body in the target's bank ($C0) and puts PB back to $12
  // afterwards.
  dispatch_call(&g_cpu, 0xC08000, 0x00ABCD, 3);
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.hrv, 3);
  EXPECT_EQ(g_seen.pb, 0xC0);
  EXPECT_EQ(g_cpu.PB, 0x12);
  // Kind 2 leaves PB in the caller's bank.
  dispatch_call(&g_cpu, 0xC08000, 0x00ABCD, 2);
  EXPECT_EQ(g_seen.hrv, 2);
  EXPECT_EQ(g_seen.pb, 0x12);
  // The callee's unwind count is not passed on; the log names the return site.
  dispatch_call(&g_cpu, 0x009000, 0x001234, 2);
  EXPECT_EQ(g_seen.which, 0x99u);
  // This is the third dispatch, hence events[2]. The source is the return site passed in.
  EXPECT_EQ(g_dispatch_log.events[2].source_pc24, 0x001234u);
}

TEST_F(DispatchTest, JumpPassesTheResultAndBalancesUnknownTargets) {
  set_mx(1, 1);
  // The jump clears host_return_valid for the target, so the body sees 0, and the body's 5 comes
  // back unchanged.
  g_cpu.host_return_valid = 3;
  EXPECT_EQ(dispatch_jump(&g_cpu, 0x009000, 0x01F0, 0x8888), 5u);
  EXPECT_EQ(g_seen.hrv, 0);
  EXPECT_EQ(g_cpu.PB, 0x00);
  // A missing target leaves S at the value passed in (0x01F3) and returns 0. It is counted as
  // missing, while the earlier jump is counted as found.
  g_cpu.S = 0x0100;
  EXPECT_EQ(dispatch_jump(&g_cpu, 0x00A000, 0x01F3, 0x8888), 0u);
  EXPECT_EQ(g_cpu.S, 0x01F3);
  EXPECT_EQ(g_cpu.PB, 0x00);
  EXPECT_EQ(g_dispatch_log.total, 2u);
  EXPECT_EQ(g_dispatch_log.found_count, 1u);
  EXPECT_EQ(g_dispatch_log.missing_count, 1u);
}

TEST_F(DispatchTest, LogJsonShowsTheNewest1024Events) {
  last_recomp_func = "some_body_M1X1";
  g_frame_counter = 4;
  // 1500 events with mx 3, the found flag alternating with i, and no mirror. Only the newest 1024
  // are kept, so the first one shown is i = 1500 - 1024 = 476, with pc24 0x800000 + 476 = 8389084
  // and found 0 because 476 is even.
  for (uint32_t i = 0; i < 1500; ++i) dispatch_log_add(0x800000 + i, 0xFFFFFF, 3, i & 1, 0);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  dispatch_log_json(f);
  fclose(f);
  std::string json(buf, len);
  free(buf);
  EXPECT_EQ(json.rfind("  \"dispatch_log\": {\"total\": 1500, \"shown\": 1024, \"events\": [{\"i\":476,\"pc24\":"
                       "8389084,\"source_pc24\":16777215,\"func\":\"some_body_M1X1\",\"mx\":3,\"found\":0,"
                       "\"mirror\":0,\"frame\":4},{\"i\":477,",
                       0),
            0u)
      << json.substr(0, 300);
  EXPECT_NE(json.find("{\"i\":1499,"), std::string::npos);
  EXPECT_EQ(json.find("{\"i\":475,"), std::string::npos);
  EXPECT_EQ(json.substr(json.size() - 4), "]},\n");
  EXPECT_EQ(count_lines_with(json, "{\"i\":"), 1024);
}

TEST_F(DispatchTest, LogJsonEscapesFunctionNames) {
  // A quote, a backslash and a newline must each come out as a JSON escape.
  last_recomp_func = "odd\"name\\with\nbreak";
  dispatch_log_add(0x808000, 0x808000, 3, 1, 0);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  dispatch_log_json(f);
  fclose(f);
  std::string json(buf, len);
  free(buf);
  EXPECT_NE(json.find("\"func\":\"odd\\\"name\\\\with\\nbreak\","), std::string::npos) << json;
}

}  // namespace
