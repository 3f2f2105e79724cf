// The records image as the program runs it (SnesInit and run_frame from its reset vector), the
// area backed by the records test device: frame 3 runs the start-up reset $80:8F69 (the area's
// check), frame 5 the end screen's set-up $80:97B9 with the fast times, frame 8 with the
// slower ones. Thirty frames with the record bodies bound, and again with their slots emptied,
// end every frame with the same work RAM, area and VRAM, and with the same registers wherever the
// frame ends outside the record routines; the first time stays the best.
#include "gen_entries.h"
#include "image_frames.h"
#include "support/records_device.h"

namespace {
struct RecordFrames : ImageFrameRun {
  std::vector<std::vector<uint8_t>> areas;  // the record area after each frame
  int resets = 0, end_screens = 0;

  std::vector<ImageFrame> run(bool with_slots) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    RecordsTestDevice area;
    load("vortle_records");
    if (with_slots) bind(dispatch_table, dispatch_table_count, ram_guard_table, ram_guard_count);
    else
      bind(dispatch_table, dispatch_table_count, ram_guard_table, ram_guard_count,
           {0x028E8E, 0x028F27, 0x028F6F, 0x808F69, 0x8097B9, 0x809DDA, 0x81F959, 0x828E8E, 0x828F27, 0x828F6F});
    resets = end_screens = 0;
    areas.clear();
    return run_frames(30, [&] {
      areas.emplace_back(area.bytes, area.bytes + sizeof area.bytes);
      resets += dispatch_found(0x808F69);
      end_screens += dispatch_found(0x8097B9);
    });
  }
};

TEST_F(RecordFrames, ThirtyFramesEndAlikeWithAndWithoutTheRecordSlots) {
  const std::vector<ImageFrame> without = run(false);
  const std::vector<std::vector<uint8_t>> areas_without = areas;
  EXPECT_EQ(resets + end_screens, 0);
  const std::vector<ImageFrame> with = run(true);
  ASSERT_EQ(without.size(), with.size());
  // The checksum's 254,002 cycles span several frames. A body charges 6 master clocks a cycle in
  // the FastROM banks where the interpreter charges each work-RAM access 8, so a frame that ends
  // inside the sum finds the bound run further along: the offset in X, the partial sum in A and
  // the flags differ there, and the NMI's pushes leave different bytes below S. Everything else,
  // and everything on a frame that ends back in the frame loop, is the same.
  int loop_frames = 0;
  for (size_t f = 0; f < with.size(); ++f) {
    const ImageFrame& a = without[f];
    const ImageFrame& b = with[f];
    const uint16_t dead_from = 0x1F00, dead_to = std::min(a.s, b.s);
    for (size_t i = 0; i < a.ram.size(); ++i)
      if (a.ram[i] != b.ram[i] && !(i >= dead_from && i <= dead_to)) {
        ADD_FAILURE() << "work RAM at $" << std::hex << i << ", frame " << std::dec << f;
        break;
      }
    EXPECT_TRUE(areas_without[f] == areas[f]) << "the record area, frame " << f;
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
  const ImageFrame& last = with.back();
  const std::vector<uint8_t>& last_area = areas.back();
  auto at = [&last_area](uint32_t a24) {
    return last_area[RecordsTestDevice::offset((uint8_t)(a24 >> 16), (uint16_t)a24)];
  };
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
  for (size_t i = 0; i < last_area.size(); ++i)
    sum += (i >= 2 && i < 4) ? 0xFF : (i >= 4 && i < 6) ? 0 : last_area[i];
  EXPECT_EQ(at(0x105004) | at(0x105005) << 8, (uint16_t)sum);
}
}  // namespace
