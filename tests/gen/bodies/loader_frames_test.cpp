// The game-shaped image as the program runs it (SnesInit and run_frame from its reset vector):
// its reset sends sound programs 0 and 2, frame 6 loads mode 0's graphics, frame 12 mode 2's,
// and frame 9 calls the two set expansion entries from their own bank. Thirty frames with the
// whole entry table bound, and again with the slots of the upload, the expansion and the mode
// loader emptied (both banks: dispatch falls back on the mirror bank's row), end every frame
// with the same work RAM, VRAM, CGRAM, sound RAM and registers.
#include <algorithm>
#include <vector>

#include "console/audio/apu.h"
#include "console/video/ppu.h"
#include "gen_entries.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"
#include "src/gen/kit/status.h"
#include "src/gen/kit/status.h"

namespace {
struct Frame {
  std::vector<uint8_t> ram, aram;
  std::vector<uint16_t> vram, cgram;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, p;
};

constexpr uint32_t kLoaderKeys[] = {0x028593, 0x028BD8, 0x028BFE, 0x029182,
                                    0x828593, 0x828BD8, 0x828BFE, 0x829182};

int entered(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

struct LoaderFrames : FrameFixture {
  ProgramModule module{};
  std::vector<DispatchEntry> rows;
  int loader_entered = 0, expand_entered = 0, palette_entered = 0;

  std::vector<Frame> run(bool with_slots) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    load("vortle_shape");
    rows.assign(dispatch_table, dispatch_table + dispatch_table_count);
    if (!with_slots)
      for (DispatchEntry& r : rows)
        if (std::count(std::begin(kLoaderKeys), std::end(kLoaderKeys), r.pc24))
          std::fill(std::begin(r.variants), std::end(r.variants), nullptr);
    module = ProgramModule{"main", nullptr, rows.data(), (uint32_t)rows.size(), ram_guard_table, ram_guard_count,
                           0, {}, nullptr, nullptr};
    EXPECT_EQ(program_module_register(&module), 1);
    loader_entered = expand_entered = palette_entered = 0;
    std::vector<Frame> out;
    for (int i = 0; i < 30; ++i) {
      frame();
      const PpuState* ppu = con->ppu;
      cpu_pack_p(&g_cpu);
      out.push_back(Frame{std::vector<uint8_t>(g_ram, g_ram + kRamSize),
                          std::vector<uint8_t>(con->apu->ram, con->apu->ram + 0x10000),
                          std::vector<uint16_t>(ppu->vram, ppu->vram + 32768),
                          std::vector<uint16_t>(ppu->cgram, ppu->cgram + 256), g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S,
                          g_cpu.D, g_cpu.DB, g_cpu.PB, g_cpu.P});
      loader_entered += entered(0x829182);
      expand_entered += entered(0x828BFE);
      palette_entered += entered(0x828BD8);
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    }
    EXPECT_EQ(interp_fallback_capped, 0u);
    return out;
  }
};

TEST_F(LoaderFrames, ThirtyFramesEndAlikeWithAndWithoutTheLoaderSlots) {
  const std::vector<Frame> without = run(false);
  EXPECT_EQ(loader_entered + expand_entered + palette_entered, 0);
  const std::vector<Frame> with = run(true);
  ASSERT_EQ(without.size(), with.size());
  for (size_t f = 0; f < with.size(); ++f) {
    const Frame& a = without[f];
    const Frame& b = with[f];
    EXPECT_TRUE(a.ram == b.ram) << "work RAM, frame " << f;
    EXPECT_TRUE(a.aram == b.aram) << "sound RAM, frame " << f;
    EXPECT_TRUE(a.vram == b.vram) << "VRAM, frame " << f;
    EXPECT_TRUE(a.cgram == b.cgram) << "CGRAM, frame " << f;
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
  EXPECT_EQ(loader_entered, 2);
  EXPECT_EQ(expand_entered, 1);
  EXPECT_EQ(palette_entered, 1);

  // What the frames did, from the image's own numbers: both programs reached sound RAM (program
  // 2's ten bytes at $0400), and the unit runs program 2, which puts $2A on port 0.
  const Frame& last = with.back();
  const uint8_t program2[10] = {0xCD, 0x00, 0x1D, 0xD0, 0xFD, 0x8F, 0x2A, 0xF4, 0x2F, 0xFE};
  EXPECT_TRUE(std::equal(program2, program2 + 10, last.aram.begin() + 0x0400));
  EXPECT_EQ(last.aram[0x0300], 0xCD);
  EXPECT_EQ(apu_read_port(con->apu, 0), 0x2A);
  // The frame loop ran past both loads; mode 2's one row sent 256 bytes of set 0 from offset
  // $20 to VRAM word $2400: literal run 1, byte 0 is (37 + 1) = $26, byte 1 (37 + 5 + 1) = $2B.
  EXPECT_GE(last.ram[0x818], 20);
  EXPECT_EQ(last.vram[0x2400], 0x2B26);
}
}  // namespace

namespace {
// MEMSEL reads 0 after a reset: the image's first instructions in bank $80, before its own store
// of 1 to $420D, take slow-ROM cycles again, after a console reset as after loading it anew (a
// second load that kept the first run's FastROM ran the reset's first frame 48 master cycles
// short, and the sound upload that follows it one byte ahead).
TEST_F(FrameFixture, AResetRunsFromSlowRomAgain) {
  load("vortle_shape");
  EXPECT_EQ(fastrom_enabled, 0);
  frames(3);
  EXPECT_EQ(fastrom_enabled, 1) << "the image's reset sets FastROM";
  console_reset(1);
  EXPECT_EQ(fastrom_enabled, 0) << "after a console reset";
  frame();
  EXPECT_EQ(fastrom_enabled, 1);
  load("vortle_shape");
  EXPECT_EQ(fastrom_enabled, 0) << "after loading the image again";
}
}  // namespace
