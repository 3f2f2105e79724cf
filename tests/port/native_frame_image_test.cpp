// The frame image as the program runs it (SnesInit and run_frame from its reset vector): the
// first bodies' boot and 30 frames, the frame loop also reading the pads ($82:8000), counting the
// timers ($82:86EB), hiding the sprites ($82:8782), requesting a sound effect ($82:862C) and, from
// frame 16, having the NMI turn on the vertical IRQ ($80:B88F: the band scrolls, from frame 24 the
// line tables too). Once with the interpreter alone and once with the generated tree's own entry
// table bound, whose wrappers reach the hand-written routines of the frame machinery through their
// bridges (those four, the forced blank $82:8180, the work-RAM fill $82:8232 and the queue flush
// $80:8535): after every frame work RAM, VRAM, CGRAM and OAM are the same (registers may
// differ: a bridge charges its routine's count, not the game's cycles).
#include <algorithm>
#include <vector>

#include "console/video/ppu.h"
#include "gen_entries.h"
#include "native_routine_decls.h"
#include "port/native_routines.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"
#include "src/gen/kit/status.h"

namespace {
struct Frame {
  std::vector<uint8_t> ram;
  std::vector<uint16_t> vram, cgram;
  std::vector<uint8_t> oam;
  uint16_t s;
};

int found(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = log.total < kDispatchLogSize ? log.total : kDispatchLogSize;
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

constexpr uint32_t kBridged[] = {0x828000, 0x8286EB, 0x828782, 0x82862C, 0x828180, 0x828232, 0x808535};

struct FrameImageFrames : FrameFixture {
  ProgramModule module{};
  int entered[std::size(kBridged)] = {};

  std::vector<Frame> run(bool tree) {
    frame_runtime_reset();
    native_routines_reset_for_tests();
    runtime_set_game_info(generic_title_info());
    load("vortle_frame");
    if (tree) {
      // The program's own rows of these routines fill every width slot; their wrappers hand the
      // entry to the bridge.
      for (uint32_t i = 0; i < dispatch_table_count; i++)
        for (size_t k = 0; k < std::size(kBridged); k++)
          if (dispatch_table[i].pc24 == kBridged[k])
            for (RecompFunc f : dispatch_table[i].variants) EXPECT_NE(f, nullptr) << std::hex << kBridged[k];
      module = ProgramModule{"main", nullptr, dispatch_table, dispatch_table_count, ram_guard_table, ram_guard_count,
                             0, {}, nullptr, nullptr};
      EXPECT_EQ(program_module_register(&module), 1);
    }
    std::fill(std::begin(entered), std::end(entered), 0);
    std::vector<Frame> out;
    for (int i = 0; i < 30; ++i) {
      frame();
      const PpuState* ppu = con->ppu;
      out.push_back(Frame{std::vector<uint8_t>(g_ram, g_ram + kRamSize),
                          std::vector<uint16_t>(ppu->vram, ppu->vram + 32768),
                          std::vector<uint16_t>(ppu->cgram, ppu->cgram + 256),
                          std::vector<uint8_t>(ppu->oam, ppu->oam + 544), g_cpu.S});
      for (size_t k = 0; k < std::size(kBridged); k++) entered[k] += found(kBridged[k]);
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    }
    EXPECT_EQ(interp_fallback_capped, 0u);
    return out;
  }
};

TEST_F(FrameImageFrames, ThirtyFramesEndAlikeThroughTheBridges) {
  std::vector<Frame> interp = run(false);
  std::vector<Frame> tree = run(true);
  ASSERT_EQ(interp.size(), tree.size());
  for (size_t f = 0; f < interp.size(); ++f) {
    // The 64 bytes of stack below S are no state: an IRQ that met the frame loop's wait at its
    // other instruction left another return address there.
    const uint32_t s_low = std::min(interp[f].s, tree[f].s) - 0x40u, s_high = std::max(interp[f].s, tree[f].s);
    for (uint32_t a = s_low; a <= s_high; a++) interp[f].ram[a] = tree[f].ram[a] = 0;
    EXPECT_TRUE(interp[f].ram == tree[f].ram) << "work RAM, frame " << f;
    EXPECT_TRUE(interp[f].vram == tree[f].vram) << "VRAM, frame " << f;
    EXPECT_TRUE(interp[f].cgram == tree[f].cgram) << "CGRAM, frame " << f;
    EXPECT_TRUE(interp[f].oam == tree[f].oam) << "OAM, frame " << f;
    if (HasFailure()) return;
  }
  // The frame loop ran on and each bridged routine's entry was reached through the table (but the
  // forced blank, which the boot set-up's translated body calls directly).
  const Frame& last = tree.back();
  EXPECT_GE(last.ram[0x818] | last.ram[0x819] << 8, 20);
  for (size_t k = 0; k < std::size(kBridged); k++)
    if (kBridged[k] != 0x828180) EXPECT_GE(entered[k], 1) << std::hex << kBridged[k];
  EXPECT_GE(entered[0], 20);  // the pads, once a frame
  // The IRQ ran: the NMI left the vertical IRQ on and the band words hold the camera position.
  // (Its vector's long jump is no call, so the interpreter runs it in both runs: its row's
  // wrapper is reached only by a call into $80:B88F.)
  EXPECT_EQ(last.ram[0x190E], 0xB1);
  EXPECT_EQ(last.ram[0x1B23], 0x12);
  // The sound requests reached the port-0 ring: $31 once every eighth frame.
  EXPECT_EQ(last.ram[0x71], 0x31);
}
}  // namespace
