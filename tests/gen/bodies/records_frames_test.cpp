// The records image as the program runs it (SnesInit and run_frame from its reset vector), the
// area backed by the records test device: frame 3 runs the start-up reset $80:8F69 (the area's
// check), frame 5 the end screen's set-up $80:97B9 with the fast times, frame 8 with the
// slower ones. Thirty frames with the record bodies bound, and again with their slots emptied,
// end every frame with the same work RAM, area and VRAM, and with the same registers wherever the
// frame ends outside the record routines; the first time stays the best.
#include <algorithm>
#include <vector>

#include "gen_entries.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"
#include "src/gen/kit/status.h"
#include "support/records_device.h"

namespace {
struct Frame {
  std::vector<uint8_t> ram, area;
  std::vector<uint16_t> vram;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, p;
};

constexpr uint32_t kRecordKeys[] = {0x028E8E, 0x028F27, 0x028F6F, 0x808F69, 0x8097B9,
                                    0x809DDA, 0x81F959, 0x828E8E, 0x828F27, 0x828F6F};

int entered(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

struct RecordFrames : FrameFixture {
  ProgramModule module{};
  std::vector<DispatchEntry> rows;
  int resets = 0, end_screens = 0;

  std::vector<Frame> run(bool with_slots) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    RecordsTestDevice area;
    load("vortle_records");
    rows.assign(dispatch_table, dispatch_table + dispatch_table_count);
    if (!with_slots)
      for (DispatchEntry& r : rows)
        if (std::count(std::begin(kRecordKeys), std::end(kRecordKeys), r.pc24))
          std::fill(std::begin(r.variants), std::end(r.variants), nullptr);
    module = ProgramModule{"main", nullptr, rows.data(), (uint32_t)rows.size(), ram_guard_table, ram_guard_count,
                           0, {}, nullptr, nullptr};
    EXPECT_EQ(program_module_register(&module), 1);
    resets = end_screens = 0;
    std::vector<Frame> out;
    for (int i = 0; i < 30; ++i) {
      frame();
      const PpuState* ppu = con->ppu;
      cpu_pack_p(&g_cpu);
      out.push_back(Frame{std::vector<uint8_t>(g_ram, g_ram + kRamSize),
                          std::vector<uint8_t>(area.bytes, area.bytes + sizeof area.bytes),
                          std::vector<uint16_t>(ppu->vram, ppu->vram + 32768), g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S,
                          g_cpu.D, g_cpu.DB, g_cpu.PB, g_cpu.P});
      resets += entered(0x808F69);
      end_screens += entered(0x8097B9);
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    }
    EXPECT_EQ(interp_fallback_capped, 0u);
    return out;
  }
};

TEST_F(RecordFrames, ThirtyFramesEndAlikeWithAndWithoutTheRecordSlots) {
  const std::vector<Frame> without = run(false);
  EXPECT_EQ(resets + end_screens, 0);
  const std::vector<Frame> with = run(true);
  ASSERT_EQ(without.size(), with.size());
  // The checksum's 254,002 cycles span several frames. A body charges 6 master clocks a cycle in
  // the FastROM banks where the interpreter charges each work-RAM access 8, so a frame that ends
  // inside the sum finds the bound run further along: the offset in X, the partial sum in A and
  // the flags differ there, and the NMI's pushes leave different bytes below S. Everything else,
  // and everything on a frame that ends back in the frame loop, is the same.
  int loop_frames = 0;
  for (size_t f = 0; f < with.size(); ++f) {
    const Frame& a = without[f];
    const Frame& b = with[f];
    const uint16_t dead_from = 0x1F00, dead_to = std::min(a.s, b.s);
    for (size_t i = 0; i < a.ram.size(); ++i)
      if (a.ram[i] != b.ram[i] && !(i >= dead_from && i <= dead_to)) {
        ADD_FAILURE() << "work RAM at $" << std::hex << i << ", frame " << std::dec << f;
        break;
      }
    EXPECT_TRUE(a.area == b.area) << "the record area, frame " << f;
    EXPECT_TRUE(a.vram == b.vram) << "VRAM, frame " << f;
    EXPECT_EQ(a.s, b.s) << f;
    EXPECT_EQ(a.d, b.d) << f;
    EXPECT_EQ(a.db, b.db) << f;
    EXPECT_EQ(a.pb, b.pb) << f;
    if (a.pb != 0x82) {
      loop_frames++;
      EXPECT_EQ(a.a, b.a) << f;
      EXPECT_EQ(a.x, b.x) << f;
      EXPECT_EQ(a.y, b.y) << f;
      EXPECT_EQ(a.p, b.p) << f;
    }
    if (HasFailure()) return;
  }
  EXPECT_GE(loop_frames, 8);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(end_screens, 2);
  // The fast race's 4:00.50 is the best still, with its part times; the slower race's result,
  // larger in its last byte, is the record.
  const Frame& last = with.back();
  auto at = [&last](uint32_t a24) { return last.area[RecordsTestDevice::offset((uint8_t)(a24 >> 16), (uint16_t)a24)]; };
  EXPECT_GE(last.ram[0x818], 9);
  EXPECT_EQ(at(0x11572C), 4);
  EXPECT_EQ(at(0x11572D), 0);
  EXPECT_EQ(at(0x11572E), 50);
  const uint8_t parts[12] = {1, 2, 50, 0, 59, 75, 1, 0, 0, 0, 58, 25};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(at(0x115720 + i), parts[i]) << i;
  const uint8_t record[5] = {0x00, 0x00, 0x12, 0x34, 0x57};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(at(0x115730 + i), record[i]) << i;
  // The slower race was no new best, its result a new record.
  EXPECT_EQ(last.ram[0x085C], 0);
  EXPECT_EQ(last.ram[0x085D], 1);
  // The checksum pair holds the area's sum.
  uint32_t sum = 0;
  for (size_t i = 0; i < last.area.size(); ++i) sum += (i >= 2 && i < 4) ? 0xFF : (i >= 4 && i < 6) ? 0 : last.area[i];
  EXPECT_EQ(at(0x105004) | at(0x105005) << 8, (uint16_t)sum);
}
}  // namespace
