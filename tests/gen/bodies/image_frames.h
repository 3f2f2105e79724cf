// An image run as the program runs it (SnesInit and run_frame from its reset vector) with an
// entry table bound, some of its slots emptied: the state after every frame, and how often the
// dispatch log saw chosen entries found.
#pragma once
#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "console/audio/apu.h"
#include "console/video/ppu.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"
#include "src/gen/kit/status.h"

struct ImageFrame {
  std::vector<uint8_t> ram, aram, oam;
  std::vector<uint16_t> vram, cgram;
  uint16_t a, x, y, s, d;
  uint8_t db, pb, p;
};

// Entries to `key` the dispatch log shows found since it was last cleared (it keeps the last
// 1,024 events: count frame by frame).
inline int dispatch_found(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

// Every CPU register alike after frame `f`.
inline void expect_same_registers(const ImageFrame& a, const ImageFrame& b, size_t f) {
  EXPECT_EQ(a.a, b.a) << f;
  EXPECT_EQ(a.x, b.x) << f;
  EXPECT_EQ(a.y, b.y) << f;
  EXPECT_EQ(a.s, b.s) << f;
  EXPECT_EQ(a.d, b.d) << f;
  EXPECT_EQ(a.db, b.db) << f;
  EXPECT_EQ(a.pb, b.pb) << f;
  EXPECT_EQ(a.p, b.p) << f;
}

struct ImageFrameRun : FrameFixture {
  ProgramModule module{};
  std::vector<DispatchEntry> rows;

  // A fresh runtime with `image` loaded.
  void start(const char* image) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    load(image);
  }
  // Binds `count` rows of `table` as the program's module, the rows keyed in `emptied` with no
  // variant filled (dispatch then falls back on the interpreter, or the mirror bank's row).
  void bind(const DispatchEntry* table, uint32_t count, const RamGuardRecord* guards, uint32_t guard_count,
            std::initializer_list<uint32_t> emptied = {}) {
    rows.assign(table, table + count);
    for (DispatchEntry& r : rows)
      if (std::count(emptied.begin(), emptied.end(), r.pc24))
        std::fill(std::begin(r.variants), std::end(r.variants), nullptr);
    module = ProgramModule{"main", nullptr, rows.data(), (uint32_t)rows.size(), guards, guard_count,
                           0, {}, nullptr, nullptr};
    EXPECT_EQ(program_module_register(&module), 1);
  }
  ImageFrame snapshot() {
    const PpuState* ppu = con->ppu;
    cpu_pack_p(&g_cpu);
    return ImageFrame{std::vector<uint8_t>(g_ram, g_ram + kRamSize),
                      std::vector<uint8_t>(con->apu->ram, con->apu->ram + 0x10000),
                      std::vector<uint8_t>(ppu->oam, ppu->oam + 544),
                      std::vector<uint16_t>(ppu->vram, ppu->vram + 32768),
                      std::vector<uint16_t>(ppu->cgram, ppu->cgram + 256),
                      g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB, g_cpu.PB, g_cpu.P};
  }
  // `n` frames, each followed by `counted` (which reads the dispatch log) before the log is
  // cleared; no run may have hit the fallback's cap.
  std::vector<ImageFrame> run_frames(int n, const std::function<void()>& counted = {}) {
    std::vector<ImageFrame> out;
    for (int i = 0; i < n; ++i) {
      frame();
      out.push_back(snapshot());
      if (counted) counted();
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    }
    EXPECT_EQ(interp_fallback_capped, 0u);
    return out;
  }
};
