#include "road_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/audio/apu.h"
#include "console/audio/apu_sync.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "gen_entries.h"
#include "runtime/apu_glue.h"
#include "runtime/dispatch.h"
#include "support/test_paths.h"

namespace {
std::vector<RoadDmaStart> g_dma_starts;
void note_dma_start(int channel, bool b_to_a, uint8_t bank, uint16_t address, uint8_t b_reg, uint16_t size) {
  g_dma_starts.push_back({channel, b_to_a, bank, address, b_reg, size});
}
}  // namespace

void RoadFixture::SetUp() {
  NativeFixture::SetUp();
  rom = test_read_file(test_cart_path(image.c_str()));
  ASSERT_EQ(rom.size(), 0x100000u);
}

void RoadFixture::TearDown() {
  if (sound_link) {
    runtime_apu_sync_link()->now_ms = nullptr;
    runtime_apu_sync_install();
  }
  bus_attach_console(nullptr);
  if (console) snes_destroy(console);
  console = nullptr;
  NativeFixture::TearDown();
}

const DispatchEntry* road_shape_table() {
  static std::vector<DispatchEntry> rows;
  if (rows.empty()) {
    rows.assign(dispatch_table, dispatch_table + dispatch_table_count);
    for (DispatchEntry& r : rows)
      for (uint32_t key : kRoadFramePlaceholders)
        if (r.pc24 == key) std::fill(std::begin(r.variants), std::end(r.variants), nullptr);
  }
  return rows.data();
}

void RoadFixture::bind_tree() {
  const DispatchEntry* table = image == "vortle_frame" ? dispatch_table : road_shape_table();
  module = ProgramModule{"main", nullptr, table, dispatch_table_count, ram_guard_table, ram_guard_count,
                         0, {}, nullptr, nullptr};
  EXPECT_EQ(program_module_register(&module), 1);
}

RoadEnd RoadFixture::run(const RoadEntry& k, bool bodies, uint64_t deadline) {
  native_runtime_reset();
  if (!console) {
    console = snes_create(g_ram);
    EXPECT_TRUE(snes_load(console, rom.data(), rom.size()));
  } else {
    snes_reset(console, true);
  }
  bus_attach_console(console);
  cpu_state_init(&g_cpu, g_ram);
  if (sound_link) road_sound_link();
  // The console has been on for a moment: the sound unit's boot program has cleared its page and
  // shows its ready bytes ($AA at about tick 2,400) when the routine starts.
  if (console->apu) apu_run(console->apu, 2500);
  ppu_journal_clear();
  ppu_journal_begin(console->ppu);
  const SnesDmaJournalFn kept_dma_hook = g_snes_globals.dma_journal_hook;
  g_dma_starts.clear();
  snes_set_dma_journal_hook(note_dma_start);

  // Work RAM: a pattern, so that every byte a routine writes shows.
  for (uint32_t i = 0; i < kRamSize; ++i) g_ram[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + 0x5A);
  const uint8_t bank = (uint8_t)(k.routine >> 16);
  uint8_t* c = &g_ram[kCaller];
  if (k.caller.empty()) {
    c[0] = 0x20;  // JSR abs
    c[1] = (uint8_t)k.routine;
    c[2] = (uint8_t)(k.routine >> 8);
    c[3] = 0xCB;  // WAI
  } else {
    std::copy(k.caller.begin(), k.caller.end(), c);
  }
  if (k.setup) k.setup(console);

  g_cpu.E = 0;
  g_cpu.M = k.m;
  g_cpu.Xf = k.x;
  g_cpu.I = 1;
  g_cpu.C = k.c;
  g_cpu.A = k.a;
  g_cpu.X = k.x ? (uint16_t)(k.xr & 0xFF) : k.xr;
  g_cpu.Y = k.x ? (uint16_t)(k.y & 0xFF) : k.y;
  g_cpu.D = k.d;
  g_cpu.DB = k.db;
  g_cpu.PB = bank;
  g_cpu.S = k.s ? k.s : (uint16_t)(kEntryS + 2);
  if (bodies) bind_tree();

  yields.clear();
  resumes.clear();
  RoadEnd e{};
  uint32_t pc = (uint32_t)bank << 16 | kCaller;
  for (int slice = 0; slice < (k.one_slice ? 1 : 8) && !e.done; ++slice) {
    deadline_set(slice == 0 ? deadline : 0);
    const int ran = interp_run_slice(&g_cpu, pc);
    if (!k.one_slice) {
      EXPECT_EQ(ran, 1) << k.what;
    }
    deadline_set(0);
    EXPECT_EQ(RecompCallStack.depth, 0) << k.what;
    EXPECT_EQ(yield_pending(), 0) << k.what;
    e.done = sched_waiting_take() != 0;
    const InterpRings& r = g_interp_rings;
    if (!e.done && r.resume_count > 0) {
      const ResumeRecord& last = r.resumes[(r.resume_count - 1) % kResumeRingSize];
      if (last.reason == kResumeDeadlineUnwind) yields.push_back(last.to);
    }
    pc = sched_resume_pc_get();
  }
  for (uint32_t i = 0; i < g_interp_rings.resume_count && i < kResumeRingSize; ++i)
    resumes.push_back(g_interp_rings.resumes[i].to);
  EXPECT_EQ(interp_fallback_capped, 0u) << k.what;
  end_clock = g_cpu.master_clock;
  e.ram.assign(g_ram, g_ram + kRamSize);
  const PpuState* ppu = console->ppu;
  e.vram.assign(ppu->vram, ppu->vram + 32768);
  e.cgram.assign(ppu->cgram, ppu->cgram + 256);
  e.oam.assign(ppu->oam, ppu->oam + 544);
  for (int i = 0; i < 0x80; ++i) e.dma[i] = snes_read(console, 0x004300 + (uint32_t)i);
  e.a = g_cpu.A;
  e.x = g_cpu.X;
  e.y = g_cpu.Y;
  e.s = g_cpu.S;
  e.d = g_cpu.D;
  e.db = g_cpu.DB;
  e.pb = g_cpu.PB;
  const uint8_t fl[9] = {g_cpu.C, g_cpu.Z, g_cpu.V, g_cpu.N, g_cpu.I, g_cpu.Df, g_cpu.M, g_cpu.Xf, g_cpu.E};
  std::copy(fl, fl + 9, e.flags);
  e.cycles = g_cpu.cycles;
  e.master_clock = g_cpu.master_clock;
  // A run past line 224 flips the journal to its other bank, where the writes before the flip
  // are; a run past two flips (the boot set-up's fills) keeps only those after the first.
  const PpuJournal& j = g_ppu_journal;
  for (int part = j.flipped ? 1 : 0; part >= 0; --part) {
    const PpuJournalBank& b = j.bank[j.current ^ (uint32_t)part];
    for (uint32_t i = 0; i < b.count; ++i)
      e.register_writes.push_back((uint32_t)b.entries[i].reg << 8 | b.entries[i].value);
  }
  ppu_journal_clear();
  snes_set_dma_journal_hook(kept_dma_hook);
  e.dma_starts = g_dma_starts;
  return e;
}

template <typename V>
static size_t first_difference(const V& a, const V& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return i;
}

void road_expect_same(const RoadEnd& want, const RoadEnd& got, const std::string& what) {
  EXPECT_TRUE(want.done) << what;
  EXPECT_TRUE(got.done) << what;
  EXPECT_EQ(first_difference(want.ram, got.ram), want.ram.size()) << what << ": work RAM differs";
  EXPECT_EQ(first_difference(want.vram, got.vram), want.vram.size()) << what << ": VRAM differs";
  EXPECT_EQ(first_difference(want.cgram, got.cgram), want.cgram.size()) << what << ": CGRAM differs";
  EXPECT_EQ(first_difference(want.oam, got.oam), want.oam.size()) << what << ": OAM differs";
  for (int i = 0; i < 0x80; ++i) EXPECT_EQ(got.dma[i], want.dma[i]) << what << ": $43" << std::hex << i;
  EXPECT_EQ(got.a, want.a) << what;
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_EQ(got.s, want.s) << what;
  EXPECT_EQ(got.d, want.d) << what;
  EXPECT_EQ(got.db, want.db) << what;
  EXPECT_EQ(got.pb, want.pb) << what;
  static const char* names[9] = {"C", "Z", "V", "N", "I", "D", "M", "X", "E"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got.flags[i], want.flags[i]) << what << ": flag " << names[i];
  EXPECT_EQ(got.cycles, want.cycles) << what << ": CPU cycles";
  EXPECT_EQ(got.register_writes, want.register_writes) << what << ": register writes";
  EXPECT_EQ(got.dma_starts.size(), want.dma_starts.size()) << what << ": DMA starts";
  for (size_t i = 0; i < got.dma_starts.size() && i < want.dma_starts.size(); ++i) {
    const RoadDmaStart &g = got.dma_starts[i], &w = want.dma_starts[i];
    EXPECT_TRUE(g == w) << what << ": DMA start " << i << std::hex << ": channel " << g.channel << " $" << (int)g.bank
                        << ":" << g.address << " B $21" << (int)g.b_reg << " size " << g.size << ", interpreter: channel "
                        << w.channel << " $" << (int)w.bank << ":" << w.address << " B $21" << (int)w.b_reg << " size "
                        << w.size;
  }
}

// The runtime's own link to the sound synchronisation, as SnesInit installs it (a console made
// directly has none: then the interpreter's port accesses are not known to feed the unit
// themselves), with a host clock that stands still, so that the budget's stall allowance,
// which grows with host milliseconds, never runs the unit ahead of the CPU by a machine's load.
static uint64_t road_still_clock() { return 0; }
void road_sound_link() {
  runtime_apu_sync_link()->now_ms = road_still_clock;
  runtime_apu_sync_install();
  apu_sync_clocks_reset();
}

int road_bodies_entered(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i) {
    const DispatchLogEvent& ev = log.events[i % kDispatchLogSize];
    if (ev.pc24 == key && ev.found) n++;
  }
  return n;
}

RecompFunc road_body_run(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = std::min(log.total, kDispatchLogSize);
  for (uint32_t i = log.total - shown; i < log.total; ++i) {
    const DispatchLogEvent& ev = log.events[i % kDispatchLogSize];
    if (ev.pc24 != key || !ev.found) continue;
    const DispatchEntry* row = dispatch_lookup(ev.mirror ? key ^ 0x800000 : key);
    return row ? row->variants[ev.mx & 3] : nullptr;
  }
  return nullptr;
}

void road_quiet_nmi_inputs() {
  for (uint32_t a = 0x0060; a < 0x00B0; ++a) g_ram[a] = 0;
  for (uint32_t a = 0x1400; a < 0x1500; ++a) g_ram[a] = 0;
  g_ram[0x1E12] = g_ram[0x1E13] = 0;
  g_ram[0x1915] = g_ram[0x1E0C] = 0;
  g_ram[0x0817] = 0;
  for (uint32_t a = 0x1903; a < 0x1910; ++a) g_ram[a] = (uint8_t)(a * 3);
  // HDMA stays off: the channels' per-line state would follow the master clock, which the kit
  // advances per block where the interpreter advances it per access.
  g_ram[0x190F] = 0;
}

// Runs the sound unit until port `p` shows `v` (bounded).
static bool road_sound_wait(ApuState* apu, int p, uint8_t v) {
  for (int pass = 0; pass < 4096; ++pass) {
    if (apu_read_port(apu, p) == v) return true;
    apu_run(apu, 16);
  }
  return false;
}

bool road_sound_echo(SnesConsole* console) {
  ApuState* apu = console->apu;
  const uint8_t* v = kRoadEcho;
  // mov $F4,#v0 ; mov $F5,#v1 ; mov $F6,#v2 ; mov $F7,#v3 ; sleep, at $0200.
  const uint8_t program[] = {0x8F, v[0], 0xF4, 0x8F, v[1], 0xF5, 0x8F, v[2], 0xF6, 0x8F, v[3], 0xF7, 0xEF};
  // The boot program's protocol, as the game's CPU code speaks it: wait for the ready signature,
  // announce a block at $0200 with the kick $CC, hand over each byte with its count on port 0
  // and wait for the count's echo, then jump to $0200 with a kick two past the last count.
  if (!road_sound_wait(apu, 0, 0xAA) || !road_sound_wait(apu, 1, 0xBB)) return false;
  apu_write_port(apu, 2, 0x00);
  apu_write_port(apu, 3, 0x02);
  apu_write_port(apu, 1, 0x01);
  apu_write_port(apu, 0, 0xCC);
  if (!road_sound_wait(apu, 0, 0xCC)) return false;
  uint8_t count = 0;
  for (uint8_t b : program) {
    apu_write_port(apu, 1, b);
    apu_write_port(apu, 0, count);
    if (!road_sound_wait(apu, 0, count)) return false;
    count++;
  }
  apu_write_port(apu, 2, 0x00);
  apu_write_port(apu, 3, 0x02);
  apu_write_port(apu, 1, 0x00);
  const uint8_t kick = (uint8_t)(count + 1) ? (uint8_t)(count + 1) : (uint8_t)(count + 2);
  apu_write_port(apu, 0, kick);
  // Settled: the program has put its bytes on all four ports.
  for (int p = 0; p < 4; ++p)
    if (!road_sound_wait(apu, p, v[p])) return false;
  return true;
}
