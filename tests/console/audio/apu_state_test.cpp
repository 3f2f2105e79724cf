// Saved states: a unit saved mid-tune and loaded into a fresh unit continues bit-identically,
// with either S-DSP engine; the dry-run reader refuses a damaged engine block.
#include <gtest/gtest.h>

#include <vector>

#include "apu_test_util.h"
#include "common/state_stream.h"

namespace {

// Both the sound generator's per_clock and the unit's dsp_per_clock are set before the reset, so
// the two choose the same engine.
ApuState* make_unit(bool per_clock) {
  ApuState* apu = apu_create();
  apu->sound_generator->per_clock = per_clock;
  apu->dsp_per_clock = per_clock;
  apu_reset(apu);
  return apu;
}

// A counting pass sizes the buffer exactly, and the write must then fill it to the byte. When
// asked, the watch records the stream offset of the DspClockEngine block held at
// sound_generator->clock.
std::vector<uint8_t> save(ApuState* apu, uint64_t* engine_block_at = nullptr) {
  StateStream counter = state_stream_counter();
  apu_state(apu, &counter);
  std::vector<uint8_t> buf(counter.position);
  StateStream w = state_stream_memory_writer(buf.data(), buf.size());
  if (engine_block_at) {
    w.watch_address = &apu->sound_generator->clock;
    w.watch_length = sizeof(DspClockEngine);
    w.watch_result = engine_block_at;
  }
  apu_state(apu, &w);
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(w.position, buf.size());
  return buf;
}

}  // namespace

TEST(ApuStateStream, SavedMidTuneContinuesBitIdentically) {
  for (bool per_clock : {false, true}) {
    const char* name = per_clock ? "per-clock" : "per-sample";
    ApuState* a = make_unit(per_clock);
    apu_test_load_driver(a, 0xFF, true, false);
    // This is 3,000 samples of 32 ticks plus 17, so the save falls partway through a sample.
    apu_run(a, 32 * 3000 + 17);  // mid-sample, mid-instruction
    // This write, due 40 ticks after the save, is still pending. It travels in its own record,
    // captured here and restored into b after the state load.
    ASSERT_TRUE(apu_queue_port_write(a, 2, 0x5D, a->tick + 40));
    std::vector<uint8_t> state = save(a);
    std::vector<uint8_t> queue(kApuPortQueueRecordSize);
    apu_capture_port_queue(a, queue.data());

    ApuState* b = make_unit(per_clock);
    // The dry run checks the whole state first, and b->ram[0x200] staying 0 shows that it stored
    // nothing.
    StateStream dry = state_stream_dry_reader(state.data(), state.size());
    apu_state(b, &dry);
    ASSERT_FALSE(dry.failed) << name;
    EXPECT_EQ(b->ram[0x200], 0) << "the dry run writes nothing";
    StateStream r = state_stream_memory_reader(state.data(), state.size());
    apu_state(b, &r);
    ASSERT_FALSE(r.failed) << name;
    apu_restore_port_queue(b, queue.data());

    apu_run(a, 32 * 4000);
    apu_run(b, 32 * 4000);
    EXPECT_EQ(a->tick, b->tick) << name;
    EXPECT_EQ(memcmp(a->ram, b->ram, sizeof(a->ram)), 0) << name;
    // The queued 0x5D has reached port 2 in both units, so the restored queue delivered it.
    EXPECT_EQ(a->cpu_to_apu[2], 0x5D) << name;
    EXPECT_EQ(b->cpu_to_apu[2], 0x5D) << name;
    EXPECT_EQ(a->processor->pc, b->processor->pc) << name;
    EXPECT_EQ(a->processor->a, b->processor->a) << name;
    EXPECT_EQ(a->processor->x, b->processor->x) << name;
    EXPECT_EQ(spc_get_psw(a->processor), spc_get_psw(b->processor)) << name;
    DspState* da = a->sound_generator;
    DspState* db = b->sound_generator;
    ASSERT_EQ(dsp_write_count(da), dsp_write_count(db)) << name;
    ASSERT_GT(dsp_samples_available(da), 4000u) << name;
    bool any_sound = false;
    // Every buffered frame must match on both channels, not just the last one.
    for (uint32_t i = 0; i < dsp_samples_available(da); i++) {
      int16_t la, ra, lb, rb;
      dsp_peek_sample(da, i, &la, &ra);
      dsp_peek_sample(db, i, &lb, &rb);
      ASSERT_EQ(la, lb) << name << " frame " << i;
      ASSERT_EQ(ra, rb) << name << " frame " << i;
      any_sound |= la != 0;
    }
    EXPECT_TRUE(any_sound) << name;
    EXPECT_EQ(memcmp(da->regs, db->regs, 128), 0) << name;
    // Both runs really went on: the driver's beat counter moved past the save.
    EXPECT_GT(a->ram[0x10], 0) << name;
    apu_destroy(a);
    apu_destroy(b);
  }
}

TEST(ApuStateStream, DryRunRefusesDamagedEngineBlock) {
  ApuState* a = make_unit(true);
  apu_test_load_driver(a, 0x01, false, false);
  apu_run(a, 32 * 300 + 5);
  uint64_t at = 0;
  std::vector<uint8_t> state = save(a, &at);
  // A non-zero offset shows that the engine block lies after earlier state, so the damage offsets
  // below are taken from it.
  ASSERT_GT(at, 0u);
  ApuState* b = make_unit(true);  // the newest unit's engine block is the one registered
  struct Damage {
    size_t offset;
    uint8_t value;
  } damage[] = {{128, 32}, {230, 8}, {255, 12}, {255 + 44 * 7, 3}};
  for (const Damage& dmg : damage) {
    std::vector<uint8_t> bad = state;
    bad[at + dmg.offset] = dmg.value;
    StateStream dry = state_stream_dry_reader(bad.data(), bad.size());
    apu_state(b, &dry);
    EXPECT_TRUE(dry.failed) << dmg.offset;
  }
  // The undamaged copy passes, so each failure above comes from its single damaged byte.
  StateStream dry = state_stream_dry_reader(state.data(), state.size());
  apu_state(b, &dry);
  EXPECT_FALSE(dry.failed);
  // A truncated state fails too.
  StateStream shortr = state_stream_memory_reader(state.data(), state.size() - 10);
  apu_state(b, &shortr);
  EXPECT_TRUE(shortr.failed);
  apu_destroy(a);
  apu_destroy(b);
}
