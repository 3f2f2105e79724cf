// Lookups through the emitted table as the runtime makes them: the registered module "main",
// the mirror retry between the slow and FastROM banks, rows without variants, and slots whose
// function is declared but not built, which the interpreter runs.
#include <string>
#include <vector>

#include "console/devices/snes_console.h"
#include "gen_entries.h"
#include "gen_rig.h"
#include "main_module_seen.h"
#include "tools/headless/generic_title.h"
#include "runtime/native/native_fixture.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/synth_image.h"

namespace {

int g_standin_calls = 0;
uint32_t standin(CpuState* cpu) {
  g_standin_calls++;
  return 0x77;
}

struct GenLookupTest : NativeFixture {
  std::vector<DispatchEntry> rows;
  ProgramModule standins{};

  void SetUp() override {
    NativeFixture::SetUp();
    g_standin_calls = 0;
    ASSERT_NE(main_module_seen(), nullptr);
    ASSERT_EQ(program_module_register(main_module_seen()), 1);
  }
  // The emitted rows with a stand-in in every declared slot, as if every function were built.
  void bind_standins() {
    rows.assign(dispatch_table, dispatch_table + dispatch_table_count);
    for (uint32_t i = 0; i < gen_rig::declared_function_count; ++i) {
      const gen_rig::DeclaredFunction& f = gen_rig::declared_functions[i];
      for (DispatchEntry& r : rows)
        if (r.pc24 == f.pc24) r.variants[f.variant] = standin;
    }
    standins = *main_module_seen();
    standins.entries = rows.data();
    dispatch_bind_module(&standins);
  }
  void set_mx(int m, int x) {
    g_cpu.M = (uint8_t)m;
    g_cpu.Xf = (uint8_t)x;
  }
  const char* declared_name(uint32_t pc24, int variant) {
    for (uint32_t i = 0; i < gen_rig::declared_function_count; ++i)
      if (gen_rig::declared_functions[i].pc24 == pc24 && gen_rig::declared_functions[i].variant == variant)
        return gen_rig::declared_functions[i].name;
    return nullptr;
  }
};

TEST_F(GenLookupTest, LookupsGoThroughTheRegisteredMainModule) {
  EXPECT_EQ(dispatch_module(), main_module_seen());
  const DispatchEntry* r = dispatch_lookup(0x808F69);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r >= dispatch_table && r < dispatch_table + dispatch_table_count);
  ASSERT_NE(dispatch_lookup(0x0081A9), nullptr);
  EXPECT_EQ(dispatch_lookup(0x0081A9)->pc24, 0x0081A9u);
  EXPECT_EQ(dispatch_lookup(0x0081AA), nullptr);
  EXPECT_EQ(dispatch_lookup(0x828000)->pc24, 0x828000u);  // the last bank's first key
  EXPECT_EQ(dispatch_lookup(0x829182)->pc24, 0x829182u);  // the table's last row
  // The wrappers of $80:81A9 hand to a built routine's bridge: all four slots are filled. The
  // key after it has no row, so the interpreter runs it.
  for (int v = 0; v < 4; ++v) {
    set_mx(v >> 1, v & 1);
    EXPECT_EQ(dispatch_has_body(&g_cpu, 0x8081A9), 1) << v;
    EXPECT_EQ(dispatch_has_body(&g_cpu, 0x8081AA), 0) << v;
  }
}

TEST_F(GenLookupTest, RowWithoutVariantsInOneMirrorOnly) {
  bind_standins();
  const DispatchEntry* row = dispatch_lookup(0x818500);
  ASSERT_NE(row, nullptr);
  for (RecompFunc f : row->variants) EXPECT_EQ(f, nullptr);
  EXPECT_EQ(dispatch_lookup(0x018500), nullptr);
  for (int v = 0; v < 4; ++v) {
    set_mx(v >> 1, v & 1);
    EXPECT_EQ(dispatch_has_body(&g_cpu, 0x818500), 0);
    EXPECT_EQ(dispatch_has_body(&g_cpu, 0x018500), 0);
    EXPECT_EQ(dispatch_bounce(&g_cpu, 0x818500, 3), 0u);
    EXPECT_STREQ(dispatch_fallback_reason(0x818500, v), "missing_exact_variant");
  }
  EXPECT_EQ(g_standin_calls, 0);
}

TEST_F(GenLookupTest, MirrorRetryLandsOnTheFastRomSlot) {
  bind_standins();
  EXPECT_EQ(dispatch_lookup(0x01F959), nullptr);
  ASSERT_NE(dispatch_lookup(0x81F959), nullptr);
  set_mx(0, 1);
  EXPECT_EQ(dispatch_variant(&g_cpu, 0x01F959), nullptr);
  EXPECT_EQ(dispatch_bounce(&g_cpu, 0x01F959, 3), 0x77u);
  EXPECT_EQ(g_standin_calls, 1);
  EXPECT_EQ(g_dispatch_log.events[0].mirror, 1);
  EXPECT_STREQ(declared_name(0x81F959, 1), "bank_81_F959_M0X1");
  set_mx(0, 0);
  EXPECT_EQ(dispatch_bounce(&g_cpu, 0x01F959, 3), 0u);
  EXPECT_EQ(g_standin_calls, 1);
  EXPECT_EQ(g_dispatch_log.events[1].found, 0);
}

TEST_F(GenLookupTest, WorkRamMirrorKeyIsNeverRetried) {
  bind_standins();
  ASSERT_NE(dispatch_lookup(0x800000), nullptr);
  EXPECT_EQ(dispatch_mirror_ok(0x800000), 0);
  for (int v = 0; v < 4; ++v) {
    set_mx(v >> 1, v & 1);
    EXPECT_EQ(dispatch_bounce(&g_cpu, 0x800000, 3), 0u);
    EXPECT_EQ(g_dispatch_log.events[v].mirror, 0);
    EXPECT_EQ(g_dispatch_log.events[v].found, 0);
  }
  EXPECT_EQ(g_standin_calls, 0);
  // A key of work RAM: the guard table's sentinel matches nothing, so it would be refused.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ram_guard_check(&g_cpu, 0x7E0000), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[ram-guard]"), std::string::npos);
}

TEST_F(GenLookupTest, SecondMainModuleIsRefused) {
  static const ProgramModule other{"main", nullptr, nullptr, 0, nullptr, 0, 0, {}, nullptr, nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(program_module_register(&other), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[program-module] duplicate module id 'main'"), std::string::npos) << err;
  EXPECT_EQ(program_module_lookup("main"), main_module_seen());
}

// Through the frame entry: a synthetic LoROM image calls three keys of the table (the wrappers of
// $80:BB45 in M1X0, of $80:81A9, and of $80:9DBD in M0X1) in a copy of the program's table whose
// slots for them are empty. The interpreter runs their bytes; with a function in the slot it does
// not.
struct GenFrameTest : ::testing::Test {
  SynthImage img = SynthImage::make(SynthImage::kLoRom, 0x20000, 0xEA);
  std::vector<DispatchEntry> rows;
  ProgramModule module{};

  // The program's table with the three keys' slots emptied, and their slow-bank twins', which the
  // mirror retry would take, bound in its place.
  void bind_emptied() {
    rows.assign(dispatch_table, dispatch_table + dispatch_table_count);
    for (DispatchEntry& r : rows)
      if ((r.pc24 & 0x7FFFFF) == 0x00BB45 || (r.pc24 & 0x7FFFFF) == 0x0081A9 || (r.pc24 & 0x7FFFFF) == 0x009DBD)
        for (RecompFunc& f : r.variants) f = nullptr;
    module = *main_module_seen();
    module.entries = rows.data();
    dispatch_bind_module(&module);
  }

  void SetUp() override {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    ASSERT_EQ(program_module_register(main_module_seen()), 1);
    img.put(0x008000, {0x18, 0xFB,                    // CLC; XCE
                       0xE2, 0x20,                    // SEP #$20
                       0xC2, 0x10,                    // REP #$10
                       0x22, 0x45, 0xBB, 0x80,        // JSL $80BB45
                       0xE2, 0x10,                    // SEP #$10
                       0x22, 0xA9, 0x81, 0x80,        // JSL $8081A9
                       0xC2, 0x20,                    // REP #$20
                       0x22, 0xBD, 0x9D, 0x80,        // JSL $809DBD
                       0xE2, 0x20,                    // SEP #$20
                       0xA9, 0xAA, 0x85, 0x20,        // LDA #$AA; STA $20
                       0x80, 0xFE});                  // BRA *
    img.put(0x00BB45, {0xE6, 0x10, 0x6B});  // INC $10; RTL
    img.put(0x0081A9, {0xE6, 0x11, 0x6B});  // INC $11; RTL
    img.put(0x009DBD, {0xE6, 0x12, 0x6B});  // INC $12 (16-bit); RTL
    img.fix_checksum();
  }
  void TearDown() override { frame_runtime_reset(); }
};

TEST_F(GenFrameTest, EmptySlotsRunInTheInterpreter) {
  ASSERT_NE(SnesInit(img.bytes.data(), img.bytes.size()), nullptr);
  bind_emptied();
  run_frame(0);
  EXPECT_EQ(g_ram[0x20], 0xAA);
  EXPECT_EQ(g_ram[0x10], 1);
  EXPECT_EQ(g_ram[0x11], 1);
  EXPECT_EQ(g_ram[0x12], 1);
  EXPECT_EQ(g_ram[0x13], 0);
}

TEST_F(GenFrameTest, AFilledSlotIsCalledInsteadOfTheBytes) {
  g_standin_calls = 0;
  ASSERT_NE(SnesInit(img.bytes.data(), img.bytes.size()), nullptr);
  bind_emptied();
  for (DispatchEntry& r : rows)
    if (r.pc24 == 0x80BB45) r.variants[kVariantM1X0] = [](CpuState* cpu) -> uint32_t {
      cpu->S = (uint16_t)(cpu->S + 3);  // as after its RTL
      g_standin_calls++;
      return 0;
    };
  run_frame(0);
  EXPECT_EQ(g_ram[0x20], 0xAA);
  EXPECT_EQ(g_standin_calls, 1);
  EXPECT_EQ(g_ram[0x10], 0);  // its bytes did not run
  EXPECT_EQ(g_ram[0x11], 1);
  EXPECT_EQ(g_ram[0x12], 1);
}

}  // namespace
