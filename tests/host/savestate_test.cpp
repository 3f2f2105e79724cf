// Save states in memory through the sequences every state user takes: a save at frame K, loaded
// back, continues exactly like the straight run; every refused load leaves the running game as
// it was (checked by saving it again: the whole machine, byte for byte); a real pass that fails
// is undone.
#include "host/play/runtime_state.h"
#include "host/startup/runtime_link.h"
#include "host/play/savestate.h"
#include "host/play/saves.h"

#include "common/hash.h"
#include "common/state_stream.h"
#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/audio/dsp.h"
#include "console/devices/snes_console.h"
#include "runtime/frame_driver.h"
#include "runtime/host_glue.h"
#include "runtime/scheduler.h"
#include "tools/headless/generic_title.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes save() {
  uint64_t n = savestate_write_memory(nullptr, 0);
  EXPECT_GT(n, 52u);
  Bytes b(n);
  EXPECT_EQ(savestate_write_memory(b.data(), b.size()), n);
  return b;
}

// Puts a fresh CRC-32 on a changed guarded state, so that the check behind the envelope is the
// one that must refuse it.
void rewrap(Bytes& b) {
  uint32_t crc = crc32_compute(b.data(), b.size() - 4);
  for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = (uint8_t)(crc >> (8 * i));
}

class SaveState : public testing::Test {
 protected:
  void start(const char* cart, const GameInfo* info = generic_title_info()) {
    frame_runtime_reset();
    ASSERT_TRUE(host_runtime_start(info, nullptr, 0, ""));  // binds the title and the runtime record
    rom_ = test_read_file(test_cart_path(cart));
    ASSERT_FALSE(rom_.empty());
    ASSERT_NE(SnesInit(rom_.data(), rom_.size()), nullptr);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      run_frame(0);
      beam_render_lines();
    }
  }
  // Another image of the same cartridge: one byte of its filler changed, so its code and
  // records are the same and only the image differs.
  void start_another(const char* cart) {
    frame_runtime_reset();
    ASSERT_TRUE(host_runtime_start(generic_title_info(), nullptr, 0, ""));
    other_ = test_read_file(test_cart_path(cart));
    size_t at = 0;
    for (size_t i = 0x1000; i + 64 < 0x7F00 && !at; ++i)
      if (std::all_of(other_.begin() + i, other_.begin() + i + 64, [&](uint8_t b) { return b == other_[i]; }))
        at = i + 32;
    ASSERT_NE(at, 0u);
    other_[at] ^= 0x5A;
    ASSERT_NE(SnesInit(other_.data(), other_.size()), nullptr);
  }
  void TearDown() override {
    sram_set_image_kind(kSramImageUnknown);
    runtime_set_game_info(generic_title_info());
  }
  Bytes rom_, other_;
};

TEST_F(SaveState, ASaveLoadedBackContinuesLikeTheStraightRun) {
  constexpr int K = 20;
  start("frame_cpu");
  frames(K);
  Bytes at_k = save();
  // The guarded form: the title's identity, the payload length, the header of this console.
  ASSERT_EQ(memcmp(at_k.data(), "RSGUARD\x02", 8), 0);
  EXPECT_STREQ((const char*)at_k.data() + 16, "beam-frame-state-v1");
  EXPECT_EQ(memcmp(at_k.data() + 48, "SLTR\x0B\0\0\0", 8), 0);
  frames(K);
  Bytes straight = save();
  Bytes wram_straight(g_ram, g_ram + kRamSize);

  uint64_t epoch = state_epoch();
  ASSERT_TRUE(savestate_load_memory(at_k.data(), at_k.size()));
  EXPECT_EQ(state_epoch(), epoch + 1);
  EXPECT_EQ(save(), at_k);  // the loaded machine is the saved one, byte for byte
  frames(K);
  EXPECT_EQ(Bytes(g_ram, g_ram + kRamSize), wram_straight);
  EXPECT_EQ(save(), straight);
}

// A state kept in memory may leave its closing CRC-32 for later (the rewind ring): until it is
// sealed it is refused, and sealed it is the state savestate_write_memory writes, byte for byte.
TEST_F(SaveState, AnUnsealedStateLoadsOnlyOnceSealed) {
  start("frame_cpu");
  frames(9);
  Bytes sealed = save();
  Bytes unsealed(savestate_write_memory_unsealed(nullptr, 0));
  ASSERT_EQ(unsealed.size(), sealed.size());
  ASSERT_EQ(savestate_write_memory_unsealed(unsealed.data(), unsealed.size()), sealed.size());
  EXPECT_TRUE(std::equal(sealed.begin(), sealed.end() - 4, unsealed.begin()));
  frames(3);
  Bytes live = save();
  EXPECT_FALSE(savestate_load_memory(unsealed.data(), unsealed.size()));
  EXPECT_STREQ(savestate_last_error(), "checksum mismatch");
  EXPECT_EQ(save(), live);
  savestate_seal_memory(unsealed.data(), unsealed.size());
  EXPECT_EQ(unsealed, sealed);
  ASSERT_TRUE(savestate_load_memory(unsealed.data(), unsealed.size()));
  EXPECT_EQ(save(), sealed);
}

TEST_F(SaveState, RefusedLoadsLeaveTheGameAsItWas) {
  start("frame_cpu");
  frames(7);
  Bytes good = save();
  frames(5);
  Bytes live = save();
  uint64_t epoch = state_epoch();
  const uint64_t runtime_chunk = 48 + beam_console_part_size() + kBeamRecordSize;
  ASSERT_EQ(memcmp(good.data() + runtime_chunk + 4, "RBRS", 4), 0);
  const uint64_t record = runtime_chunk + 4;
  const uint64_t ppu_block = record + 17616;

  struct Row {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  auto put32 = [](Bytes& b, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
  };
  const Row rows[] = {
      {"identity", [](Bytes& b) { b[20] ^= 1; }},
      {"length", [](Bytes& b) { b[8] += 1; }},
      {"crc", [](Bytes& b) { b.back() ^= 0x80; }},
      {"payload byte under the crc", [](Bytes& b) { b[1000] ^= 1; }},
      {"raw payload for a guarded title", [](Bytes& b) { b = Bytes(b.begin() + 48, b.end() - 4); }},
      {"SLP1 without a DSP-1", [](Bytes& b) { memcpy(b.data() + 48, "SLP1", 4), rewrap(b); }},
      {"version 10", [&](Bytes& b) { put32(b, 52, 10), rewrap(b); }},
      {"version 12", [&](Bytes& b) { put32(b, 52, 12), rewrap(b); }},
      {"empty", [](Bytes& b) { b.clear(); }},
      {"16 MiB + 1", [](Bytes& b) { b.resize((16u << 20) + 1); }},
      {"record tag", [&](Bytes& b) { b[record] = 'X', rewrap(b); }},
      {"register pointer saved", [&](Bytes& b) { b[record + 32] = 1, rewrap(b); }},
      {"host_return_valid 1", [&](Bytes& b) { b[record + 20] = 1, rewrap(b); }},
      {"flag byte 2", [&](Bytes& b) { b[record + 25] = 2, rewrap(b); }},
      {"1,025 queued port writes", [&](Bytes& b) { put32(b, record + 16448, 0), put32(b, record + 16452, 1025), rewrap(b); }},
      {"guest clock flag 2", [&](Bytes& b) { b[record + 16556] = 2, rewrap(b); }},
      {"picture byte 6 of 2", [&](Bytes& b) { b[ppu_block + 6] = 2, rewrap(b); }},
      {"picture byte 5 of 4", [&](Bytes& b) { b[ppu_block + 5] = 4, rewrap(b); }},
      {"runtime chunk size", [&](Bytes& b) { put32(b, runtime_chunk, 18576), rewrap(b); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bytes bad = good;
    row.change(bad);
    EXPECT_FALSE(savestate_load_memory(bad.data(), bad.size()));
    EXPECT_EQ(save(), live);
    EXPECT_EQ(state_epoch(), epoch);
  }
  // The unchanged state still loads.
  EXPECT_TRUE(savestate_load_memory(good.data(), good.size()));
  EXPECT_EQ(save(), good);
}

TEST_F(SaveState, AGuardedStateIsRefusedByATitleWithoutAnIdentity) {
  start("frame_cpu");
  frames(3);
  Bytes guarded = save();
  static GameInfo raw;
  raw = *generic_title_info();
  raw.state_identity_fn = nullptr;
  runtime_set_game_info(&raw);
  Bytes plain = save();
  EXPECT_EQ(memcmp(plain.data(), "SLTR", 4), 0);  // the raw form: the payload alone
  EXPECT_EQ(plain.size() + 84, guarded.size());
  EXPECT_FALSE(savestate_load_memory(guarded.data(), guarded.size()));
  EXPECT_EQ(save(), plain);
  EXPECT_TRUE(savestate_load_memory(plain.data(), plain.size()));
}

// The title extension finds its own data bad only during the real pass: the load has already
// changed the console by then, so the machine saved before it is put back.
bool g_fail_extension = false;
void failing_ext_load(StateStream* s, uint32_t version) {
  generic_title_info()->state_load_fn(s, version);
  if (g_fail_extension) state_stream_fail(s);
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t le64(const uint8_t* p) { return le32(p) | (uint64_t)le32(p + 4) << 32; }

// A state names the image it was saved from (the header title as the battery file has it, and the
// CRC-32 of the image file), between the payload and the CRC-32: another image refuses it with
// the reason and runs on unchanged. A state written before states named their image (form 1 of
// the envelope, without the block) is taken by the image that owns the plain names and refused
// by another.
TEST_F(SaveState, AStateOfAnotherImageIsRefusedWithTheReason) {
  start("frame_cpu");
  frames(5);
  Bytes own = save();
  ASSERT_EQ(memcmp(own.data(), "RSGUARD\x02", 8), 0);
  uint64_t length = le64(own.data() + 8);
  ASSERT_EQ(own.size(), length + 84);
  const uint8_t* image = own.data() + 48 + length;
  EXPECT_STREQ((const char*)image, "FRAME_CPU");
  EXPECT_EQ(le32(image + 24), crc32_compute(rom_.data(), rom_.size()));
  EXPECT_EQ(le32(image + 28), 0u);  // no SRAM
  // Form 1: the same payload without the block.
  Bytes form1(own.begin(), own.begin() + 48 + length);
  form1[7] = 0x01;
  form1.resize(form1.size() + 4);
  rewrap(form1);

  start_another("frame_cpu");
  frames(5);
  Bytes live = save();
  uint64_t epoch = state_epoch();
  EXPECT_FALSE(savestate_load_memory(own.data(), own.size()));
  char want[160];
  snprintf(want, sizeof want, "saved by another game image, FRAME_CPU (CRC-32 %08X); this is FRAME_CPU (CRC-32 %08X)",
           crc32_compute(rom_.data(), rom_.size()), crc32_compute(other_.data(), other_.size()));
  EXPECT_STREQ(savestate_last_error(), want);
  EXPECT_EQ(save(), live);
  EXPECT_EQ(state_epoch(), epoch);

  sram_set_image_kind(kSramImageOther);  // the plain names are the title's own image's
  EXPECT_FALSE(savestate_load_memory(form1.data(), form1.size()));
  EXPECT_NE(std::string(savestate_last_error()).find("saved before states named their game image"), std::string::npos)
      << savestate_last_error();
  EXPECT_EQ(save(), live);
  sram_set_image_kind(kSramImageUnknown);  // nothing else claims them: they are this image's
  EXPECT_TRUE(savestate_load_memory(form1.data(), form1.size())) << savestate_last_error();
  // The machine loaded is the one saved: saved again, it is that payload with this image's block.
  Bytes again = save();
  EXPECT_EQ(Bytes(again.begin() + 48, again.begin() + 48 + length), Bytes(own.begin() + 48, own.begin() + 48 + length));
}

// The picture processor's block must carry its "PPU0" tag and its size of 66,656 bytes: a state
// with either changed (its checksum made good) is refused with the reason, and nothing changes.
TEST_F(SaveState, ThePictureBlocksTagAndSizeAreChecked) {
  start("frame_cpu");
  frames(6);
  Bytes good = save();
  const uint8_t head[8] = {'P', 'P', 'U', '0', 0x60, 0x04, 0x01, 0x00};  // 66,656 = $010460
  auto found = std::search(good.begin() + 56, good.end(), head, head + 8);
  ASSERT_NE(found, good.end());
  size_t at = (size_t)(found - good.begin());
  frames(3);
  Bytes live = save();
  const struct {
    size_t offset;
    uint8_t value;
    const char* reason;
  } rows[] = {
      {3, '1', "the picture processor's block is tagged \"PPU1\", not \"PPU0\""},
      {0, 'Q', "the picture processor's block is tagged \"QPU0\", not \"PPU0\""},
      {4, 0x5F, "the picture processor's block says 66655 bytes, not 66656"},
      {6, 0x02, "the picture processor's block says 132192 bytes, not 66656"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    Bytes bad = good;
    bad[at + row.offset] = row.value;
    rewrap(bad);
    EXPECT_FALSE(savestate_load_memory(bad.data(), bad.size()));
    EXPECT_STREQ(savestate_last_error(), row.reason);
    EXPECT_EQ(save(), live);
  }
  EXPECT_TRUE(savestate_load_memory(good.data(), good.size()));
}

TEST_F(SaveState, ARealPassThatFailsIsRolledBack) {
  static GameInfo info;
  info = *generic_title_info();
  info.state_load_fn = failing_ext_load;
  start("frame_cpu", &info);
  frames(6);
  Bytes old = save();
  frames(9);
  Bytes live = save();
  uint64_t epoch = state_epoch();
  g_fail_extension = true;
  EXPECT_FALSE(savestate_load_memory(old.data(), old.size()));
  g_fail_extension = false;
  EXPECT_EQ(state_epoch(), epoch);
  EXPECT_EQ(save(), live);
  // And the game runs on from there as if nothing had been tried.
  frames(4);
  Bytes after = save();
  ASSERT_TRUE(savestate_load_memory(live.data(), live.size()));
  frames(4);
  EXPECT_EQ(save(), after);
}

TEST_F(SaveState, SeededFlipsNeverCrashAndRefusalsChangeNothing) {
  start("frame_cpu");
  frames(4);
  Bytes good = save();
  frames(2);
  std::mt19937 rng(26);
  for (int i = 0; i < 24; ++i) {
    Bytes live = save();
    Bytes bad = good;
    size_t at = 48 + rng() % (bad.size() - 52);
    bad[at] ^= (uint8_t)(1u << (rng() % 8));
    rewrap(bad);
    SCOPED_TRACE(at);
    if (!savestate_load_memory(bad.data(), bad.size())) {
      EXPECT_EQ(save(), live);
    }
    frames(1);
  }
}

TEST_F(SaveState, ADsp1CartridgeWritesSlp1AndRefusesSltr) {
  start("coproc_dsp1");
  frames(3);
  Bytes own = save();
  EXPECT_EQ(memcmp(own.data() + 48, "SLP1", 4), 0);
  // The runtime chunk carries the DSP-1's clock: 18,612 + 8 bytes.
  EXPECT_EQ(runtime_state_size(), 18620u);
  frames(2);
  Bytes live = save();
  Bytes other = own;
  memcpy(other.data() + 48, "SLTR", 4);
  rewrap(other);
  EXPECT_FALSE(savestate_load_memory(other.data(), other.size()));
  EXPECT_EQ(save(), live);
  EXPECT_TRUE(savestate_load_memory(own.data(), own.size()));
  EXPECT_EQ(save(), own);
}

// The record as it travels: u32 size, record; no coprocessor clocks on this cartridge.
Bytes runtime_chunk(uint32_t size, uint32_t version, uint32_t frame_counter) {
  StateStream w = state_stream_counter();
  runtime_state_write(&w);
  Bytes chunk(w.position);
  StateStream m = state_stream_memory_writer(chunk.data(), chunk.size());
  runtime_state_write(&m);
  Bytes out(chunk.begin(), chunk.begin() + 4 + size);
  for (int i = 0; i < 4; ++i) {
    out[i] = (uint8_t)(size >> (8 * i));
    out[8 + i] = (uint8_t)(version >> (8 * i));
    out[4 + 16552 + i] = (uint8_t)(frame_counter >> (8 * i));
  }
  return out;
}

TEST_F(SaveState, RuntimeRecordLayoutsAndVersions) {
  start("frame_cpu");
  frames(5);
  // A saved record holds zeros where the live register record keeps its work-RAM pointer.
  Bytes now = runtime_chunk(18608, 8, g_frame_counter);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(now[4 + 32 + i], 0) << i;
  EXPECT_TRUE(runtime_state_verify(now.data(), now.size()));
  EXPECT_FALSE(runtime_state_verify(now.data(), now.size() - 1));

  struct Row {
    uint32_t size, version;
    bool accepted;
  } rows[] = {{18608, 8, true}, {18576, 6, true}, {18608, 6, false}, {18576, 8, false}, {18600, 8, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.size << " v" << row.version);
    Bytes chunk = runtime_chunk(row.size, row.version, 1234);
    const FrameSoundClock live = {11, 22, 33, 44};
    g_frame_sound_clock = live;
    uint8_t* ram = g_cpu.ram;
    uint32_t counter = g_frame_counter;
    StateStream r = state_stream_memory_reader(chunk.data(), chunk.size());
    EXPECT_EQ(runtime_state_read(&r), row.accepted);
    runtime_state_apply_held();
    EXPECT_EQ(g_cpu.ram, ram);
    EXPECT_EQ(g_frame_counter, row.accepted ? 1234u : counter);
    if (row.size == 18576 && row.accepted) {
      // The older layout keeps the live values of the four fields it lacks.
      EXPECT_EQ(g_frame_sound_clock.base_master, 11u);
      EXPECT_EQ(g_frame_sound_clock.last_advance, 44u);
    }
    g_frame_counter = counter;
  }
}

// The runtime record carries the sound budget's two clocks, the HDMA-enable value the renderer
// reads and the interpreter's running flag: each comes back from the record, whatever the live
// machine held at the load.
TEST_F(SaveState, TheRecordCarriesTheBudgetClocksAndTheHdmaAndBridgeFlags) {
  start("frame_cpu");
  frames(3);
  ApuSyncClocks sync = apu_sync_clocks_get();
  sync.budget_base = 0x1122334455667788ull;
  sync.last_budget_master = 0x0102030405060708ull;
  apu_sync_clocks_restore(sync);
  g_snes_globals.hdma_enable_shadow = 0xA5;
  interp_active = 1;
  Bytes chunk = runtime_chunk(18608, 8, g_frame_counter);
  interp_active = 0;
  const uint8_t* r = chunk.data() + 4;
  auto get64 = [](const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
  };
  EXPECT_EQ(get64(r + 16520), 0x1122334455667788ull);
  EXPECT_EQ(get64(r + 16528), 0x0102030405060708ull);
  EXPECT_EQ(r[17585], 0xA5);
  EXPECT_EQ(r[17586], 1);

  sync.budget_base = sync.last_budget_master = 7;
  apu_sync_clocks_restore(sync);
  g_snes_globals.hdma_enable_shadow = 0;
  StateStream in = state_stream_memory_reader(chunk.data(), chunk.size());
  ASSERT_TRUE(runtime_state_read(&in));
  runtime_state_apply_held();
  EXPECT_EQ(apu_sync_clocks_get().budget_base, 0x1122334455667788ull);
  EXPECT_EQ(apu_sync_clocks_get().last_budget_master, 0x0102030405060708ull);
  EXPECT_EQ(g_snes_globals.hdma_enable_shadow, 0xA5);
  EXPECT_EQ(interp_active, 1);
  interp_active = 0;
}

// The host milliseconds the sound synchronisation sees, moved by the test.
uint64_t g_host_ms = 0;
uint64_t host_ms() { return g_host_ms; }

// The desktop program's frame-boundary clock follows the frames' real length. A state of the
// sound cartridge saved at frame 40 and loaded after 14 s more of play (host time and frames) or
// into a process that has played nothing: the frame after the load runs the sound unit through
// one frame of sound-unit time (17,088 ticks) with no time-out, and 30
// frames on the machine is the straight run's from the save, byte for byte.
TEST_F(SaveState, TheSoundClocksComeBackWithTheState) {
  apu_clock_elastic_enable();
  start("desk_sound");
  ApuSyncLink link = *apu_sync_link();
  link.now_ms = host_ms;
  apu_sync_set_link(&link);
  auto play = [&](int n) {
    for (int i = 0; i < n; ++i) {
      g_host_ms += 17;
      frames(1);
    }
  };
  play(40);
  Bytes at_save = save();
  play(30);
  Bytes straight = save();
  ApuState* apu = runtime_console()->apu;
  for (int played : {14 * 60, 0}) {
    SCOPED_TRACE(played);
    if (played == 0) {
      start("desk_sound");  // a new start: no frame played yet
      apu_sync_set_link(&link);
      apu = runtime_console()->apu;
    } else {
      play(played);
    }
    g_host_ms += 14000;
    uint64_t timeouts = g_apu_sync.timeouts;
    ASSERT_TRUE(savestate_load_memory(at_save.data(), at_save.size()));
    uint64_t tick = apu->tick;
    play(1);
    EXPECT_GE(apu->tick - tick, 17088u - 64u);
    EXPECT_LE(apu->tick - tick, 17088u + 64u);
    EXPECT_EQ(g_apu_sync.timeouts, timeouts);
    play(29);
    EXPECT_EQ(save(), straight);
  }
}

TEST_F(SaveState, AnSDspVoiceByteOfTwoFailsTheDryPassAndChangesNothing) {
  start("frame_cpu");
  frames(4);
  Bytes good = save();
  // Where the S-DSP's engine block lies in the payload: a counting pass that watches for it.
  uint64_t at = 0;
  StateStream count = state_stream_counter();
  count.watch_address = &runtime_console()->apu->sound_generator->clock;
  count.watch_length = kDspEngineBlockSize;
  count.watch_result = &at;
  count.position = 8;
  snes_state(runtime_console(), &count);
  ASSERT_GT(at, 8u);
  frames(3);
  Bytes live = save();
  Bytes bad = good;
  uint8_t& voice = bad[48 + at + 255 + 44 * 3];  // voice 3's sample position byte: 0, 4 or 8
  ASSERT_TRUE(voice == 0 || voice == 4 || voice == 8);
  uint8_t other = voice == 4 ? 8 : 4;
  voice = 2;
  rewrap(bad);
  EXPECT_FALSE(savestate_load_memory(bad.data(), bad.size()));
  EXPECT_EQ(save(), live);
  // The same byte with a value the engine can hold is taken: the refusal was the value's.
  voice = other;
  rewrap(bad);
  EXPECT_TRUE(savestate_load_memory(bad.data(), bad.size()));
}

}  // namespace
