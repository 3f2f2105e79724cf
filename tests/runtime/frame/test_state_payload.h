// The runtime's own bookkeeping for a whole-console save in tests: the registers, the clocks,
// the bridge chunk and the cartridge chips' clocks travel through a small runtime part, as the
// runtime state record will once it exists; plus a payload saved and loaded the way the save
// sequence lays it out (state header, console stream, title extension).
#pragma once
#include <cstring>
#include <vector>

#include "common/state_stream.h"
#include "console/coprocessors/cx4.h"
#include "console/coprocessors/dsp1.h"
#include "console/devices/dma.h"
#include "frame_fixture.h"
#include "runtime/bridge_state.h"

namespace test_state {

// The record is saved and loaded as raw bytes of its own size, so kPartBytes follows every field
// change, and the loader and the recognizer reject any record of another size.
struct TestRuntimeRecord {
  CpuState cpu;
  uint64_t console_clock;
  uint32_t frame_counter;
  uint64_t refresh_acc, refresh_base;
  FrameSoundClock sound;
  uint8_t late_start;
  InterpBridgeChunk bridge;
  // The DSP-1 and Cx4 clock states are streamed into these fixed 8-byte buffers; without a
  // cartridge they stay as the memset left them.
  uint8_t dsp1_clock[8];
  uint8_t cx4_clock[8];
};
// Holds a record from load until apply; g_has_held says whether apply has anything to restore.
inline TestRuntimeRecord g_held;
inline bool g_has_held = false;
constexpr uint32_t kPartBytes = (uint32_t)sizeof(TestRuntimeRecord);

inline void part_capture(TestRuntimeRecord* r) {
  // Zeroing the whole record, padding included, makes the saved bytes depend only on the fields.
  std::memset(r, 0, sizeof *r);
  r->cpu = g_cpu;
  // The RAM pointer is not saved; apply keeps the live CPU's pointer instead.
  r->cpu.ram = nullptr;
  r->console_clock = runtime_console()->clock;
  r->frame_counter = g_frame_counter;
  refresh_state_get(&r->refresh_acc, &r->refresh_base);
  r->sound = g_frame_sound_clock;
  r->late_start = hdma_late_start_mask(runtime_console()->dma);
  interp_bridge_save(&r->bridge);
  Cartridge* cart = runtime_console()->cart;
  StateStream w = state_stream_memory_writer(r->dsp1_clock, sizeof r->dsp1_clock);
  if (cart) dsp1_state_clock(cart->dsp1, &w);
  StateStream cw = state_stream_memory_writer(r->cx4_clock, sizeof r->cx4_clock);
  if (cart) cx4_state_clock(cart->cx4, &cw);
}

// The callbacks are, in order: size, save, load, recognise and apply. The size is a 4-byte length
// field plus the record.
inline const BeamRuntimePart kPart = {
    [] { return (uint64_t)(4 + kPartBytes); },
    [](StateStream* s) {
      TestRuntimeRecord r;
      part_capture(&r);
      uint32_t size = kPartBytes;
      state_io(s, size);
      s->transfer(s, &r, sizeof r);
    },
    [](StateStream* s) {
      g_has_held = false;
      uint32_t size = 0;
      state_io(s, size);
      // A failed length read or a length other than kPartBytes returns false before any record
      // byte is read.
      if (s->failed || size != kPartBytes) return false;
      s->transfer(s, &g_held, sizeof g_held);
      // A transfer that fails leaves nothing for apply to restore.
      g_has_held = !s->failed;
      return g_has_held;
    },
    [](const uint8_t* bytes, size_t size) {
      // A part is recognised when its total size is 4 + kPartBytes and its first two bytes equal
      // the low two bytes of kPartBytes.
      return size == 4 + kPartBytes && bytes[0] == (uint8_t)kPartBytes && bytes[1] == (uint8_t)(kPartBytes >> 8);
    },
    [] {
      if (!g_has_held) return;
      uint8_t* ram = g_cpu.ram;
      g_cpu = g_held.cpu;
      g_cpu.ram = ram;
      runtime_console()->clock = g_held.console_clock;
      g_frame_counter = g_held.frame_counter;
      refresh_state_set(g_held.refresh_acc, g_held.refresh_base);
      g_frame_sound_clock = g_held.sound;
      hdma_set_late_start_mask(runtime_console()->dma, g_held.late_start);
      interp_bridge_load(&g_held.bridge);
      Cartridge* cart = runtime_console()->cart;
      StateStream r = state_stream_memory_reader(g_held.dsp1_clock, sizeof g_held.dsp1_clock);
      if (cart) dsp1_state_clock(cart->dsp1, &r);
      StateStream cr = state_stream_memory_reader(g_held.cx4_clock, sizeof g_held.cx4_clock);
      if (cart) cx4_state_clock(cart->cx4, &cr);
      // Clearing the flag makes a second apply without a new load do nothing.
      g_has_held = false;
    },
};

// A payload as the save sequence lays it out: state header, console stream, title extension.
inline std::vector<uint8_t> save_payload() {
  // A first pass through a counter measures the payload so the buffer is sized exactly; the second
  // pass repeats the same steps into it, and the checks below confirm that both passes agree.
  StateStream count = state_stream_counter();
  uint8_t header[8] = {'S', 'L', 'T', 'R', 11, 0, 0, 0};
  count.transfer(&count, header, 8);
  snes_state(runtime_console(), &count);
  beam_state_save(&count);
  std::vector<uint8_t> buf(count.position);
  StateStream w = state_stream_memory_writer(buf.data(), buf.size());
  w.transfer(&w, header, 8);
  snes_state(runtime_console(), &w);
  beam_state_save(&w);
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(w.position, buf.size());
  return buf;
}

inline bool load_payload(const std::vector<uint8_t>& buf) {
  // A dry reader checks the header and the console stream first, so a payload that fails there
  // returns false before the real reader runs.
  StateStream dry = state_stream_dry_reader(buf.data(), buf.size());
  uint8_t header[8];
  dry.transfer(&dry, header, 8);
  snes_state(runtime_console(), &dry);
  if (dry.failed) return false;
  StateStream r = state_stream_memory_reader(buf.data(), buf.size());
  r.transfer(&r, header, 8);
  snes_state(runtime_console(), &r);
  beam_state_load(&r);
  // A failed read or leftover bytes reject the payload, and the held record is then never applied.
  if (r.failed || r.position != buf.size()) return false;
  beam_state_apply();
  return true;
}

}  // namespace test_state
