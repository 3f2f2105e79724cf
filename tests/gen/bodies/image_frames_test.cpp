// The game-shaped image as the program runs it: SnesInit and run_frame from its reset vector, 30
// frames with NMIs, once with the interpreter alone and once with the generated tree's entry table
// bound. After every frame the CPU registers, work RAM, VRAM, CGRAM and OAM are the same, and the
// dispatch log shows the rebuilt routines entered as bodies.
#include <vector>

#include "console/video/ppu.h"
#include "gen_entries.h"
#include "road_fixture.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"
#include "src/gen/kit/status.h"

namespace {
struct Frame {
  std::vector<uint8_t> ram;
  std::vector<uint16_t> vram, cgram;
  std::vector<uint8_t> oam;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, p;
};

int found(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = log.total < kDispatchLogSize ? log.total : kDispatchLogSize;
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

struct ImageFrames : FrameFixture {
  ProgramModule module{};
  int dispatcher_found = 0, boot_found = 0, nmi_found = 0;

  std::vector<Frame> run(bool tree) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    load("vortle_shape");
    if (tree) {
      module = ProgramModule{"main", nullptr, road_shape_table(), dispatch_table_count, ram_guard_table, ram_guard_count,
                             0, {}, nullptr, nullptr};
      EXPECT_EQ(program_module_register(&module), 1);
    }
    dispatcher_found = boot_found = nmi_found = 0;
    std::vector<Frame> out;
    for (int i = 0; i < 30; ++i) {
      frame();
      const PpuState* ppu = con->ppu;
      cpu_pack_p(&g_cpu);
      out.push_back(Frame{std::vector<uint8_t>(g_ram, g_ram + kRamSize),
                          std::vector<uint16_t>(ppu->vram, ppu->vram + 32768),
                          std::vector<uint16_t>(ppu->cgram, ppu->cgram + 256),
                          std::vector<uint8_t>(ppu->oam, ppu->oam + 544), g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D,
                          g_cpu.DB, g_cpu.PB, g_cpu.P});
      // The log keeps the last 1,024 events: count them frame by frame.
      dispatcher_found += found(0x80F850);
      boot_found += found(0x82805F);
      nmi_found += found(0x808256);
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    }
    EXPECT_EQ(interp_fallback_capped, 0u);
    return out;
  }
};

TEST_F(ImageFrames, ThirtyFramesEndAlikeWithAndWithoutTheTree) {
  const std::vector<Frame> interp = run(false);
  EXPECT_EQ(dispatcher_found, 0);
  const std::vector<Frame> tree = run(true);
  ASSERT_EQ(interp.size(), tree.size());
  int compared = 0;
  for (size_t f = 0; f < interp.size(); ++f) {
    const Frame& a = interp[f];
    const Frame& b = tree[f];
    EXPECT_TRUE(a.ram == b.ram) << "work RAM, frame " << f;
    EXPECT_TRUE(a.vram == b.vram) << "VRAM, frame " << f;
    EXPECT_TRUE(a.cgram == b.cgram) << "CGRAM, frame " << f;
    EXPECT_TRUE(a.oam == b.oam) << "OAM, frame " << f;
    // The boot set-up's fills run past the first frame's end: there the interpreter alone
    // stops between any two instructions and the body only at a block head (its callees run
    // whole), so the registers are compared once both runs have reached the frame loop.
    if ((a.ram[0x818] | a.ram[0x819]) == 0) continue;
    compared++;
    EXPECT_EQ(a.a, b.a) << f;
    EXPECT_EQ(a.x, b.x) << f;
    EXPECT_EQ(a.y, b.y) << f;
    EXPECT_EQ(a.s, b.s) << f;
    EXPECT_EQ(a.d, b.d) << f;
    EXPECT_EQ(a.db, b.db) << f;
    EXPECT_EQ(a.pb, b.pb) << f;
    EXPECT_EQ(a.p, b.p) << f;
    if (HasFailure()) return;
  }
  EXPECT_GE(compared, 25);
  // The boot set-up ran once, the frame loop dispatched eight commands a frame and the NMI ran
  // as its bodies, handed over at its vector's long jump, with the upload's body called directly
  // (its DMA starts are the $80:824E body, called directly too).
  const Frame& last = tree.back();
  EXPECT_GE(last.ram[0x818] | last.ram[0x819] << 8, 20);
  EXPECT_GE(dispatcher_found, 8 * 20);
  EXPECT_EQ(boot_found, 1);
  EXPECT_GE(nmi_found, 20);
  // The upload's tile slot 0 reached VRAM word $2000: bytes 0 and 1 of the bank $9B block, 0 and 5.
  EXPECT_EQ(last.vram[0x2000], 0x0500);
}
}  // namespace
