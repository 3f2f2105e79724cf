// The frame machinery's hand-written routines against the game's code for them on the
// game-shaped image (tests/roms/vortle_frame.s: the NMI handler, its upload and the channel start
// rebuilt from the game, the queue flush and the timer IRQ rebuilt from their descriptions), both
// from one console state: work RAM, VRAM, CGRAM, OAM, the DMA registers, the order of the
// picture-register writes and of the DMA starts, the registers and flags must end the same.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>

#include "../gen/bodies/road_fixture.h"
#include "console/audio/apu.h"
#include "console/video/ppu.h"
#include "console/video/ppu_journal.h"
#include "native_routine_decls.h"
#include "port/native/native_layer.h"
#include "port/native/native_routines.h"
#include "runtime/bus_overlay.h"
#include "routine_standin.h"
#include "support/test_paths.h"

namespace {
using Prepare = std::function<void()>;

std::vector<RoadDmaStart> g_native_dma_starts;
void note_native_dma_start(int channel, bool b_to_a, uint8_t bank, uint16_t address, uint8_t b_reg, uint16_t size) {
  g_native_dma_starts.push_back({channel, b_to_a, bank, address, b_reg, size});
}

// $7F:8000: the image's stand-ins' log (offset word, flags, then 32-byte entries from $8010).
constexpr uint32_t kLog = 0x18000;

struct NativeFrame : RoadFixture {
  void SetUp() override {
    RoadFixture::SetUp();
    rom = test_read_file(test_cart_path("vortle_frame"));
    ASSERT_EQ(rom.size(), 0x100000u);
    native_routines_reset_for_tests();
    g_standin_calls.clear();
  }
  void TearDown() override {
    EngineMode = 0;
    native_routines_reset_for_tests();
    RoadFixture::TearDown();
  }

  // The image's callee at `at` (bank $80) jumps to its logging stand-in at `standin`.
  void jump_to_standin(uint16_t at, uint16_t standin) {
    const size_t off = at - 0x8000;
    rom[off] = 0x4C;
    rom[off + 1] = (uint8_t)standin;
    rom[off + 2] = (uint8_t)(standin >> 8);
    if (console) {
      snes_destroy(console);
      console = nullptr;
    }
  }

  // The hand-written routine from the same start as RoadFixture::run gives the interpreter:
  // the console reset, the work-RAM pattern, the caller's bytes and the case's set-up, then the
  // interrupt frame the caller's PEA and JSR build (P taken from the JSR's low return byte).
  RoadEnd run_native(const RoadEntry& k, const std::function<void()>& routine) {
    native_runtime_reset();
    if (!console) {
      console = snes_create(g_ram);
      EXPECT_TRUE(snes_load(console, rom.data(), rom.size()));
    } else {
      snes_reset(console, true);
    }
    bus_attach_console(console);
    cpu_state_init(&g_cpu, g_ram);
    ppu_journal_clear();
    ppu_journal_begin(console->ppu);
    const SnesDmaJournalFn kept = g_snes_globals.dma_journal_hook;
    g_native_dma_starts.clear();
    snes_set_dma_journal_hook(note_native_dma_start);
    for (uint32_t i = 0; i < kRamSize; ++i) g_ram[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + 0x5A);
    if (k.caller.empty()) {
      const uint8_t jsr[4] = {0x20, (uint8_t)k.routine, (uint8_t)(k.routine >> 8), 0xCB};
      std::copy(jsr, jsr + 4, &g_ram[kCaller]);
    } else {
      std::copy(k.caller.begin(), k.caller.end(), &g_ram[kCaller]);
    }
    if (k.setup) k.setup(console);

    EngineMode = 1;
    native_regs_reset();
    NativeRegisterFile& r = NativeRegs;
    r.fm = k.m;
    r.fx = k.x;
    r.fi = 1;
    r.fc = k.c;
    r.fz = r.fn = r.fv = r.fd = 0;
    r.A = k.a;
    r.X = k.x ? (uint16_t)(k.xr & 0xFF) : k.xr;
    r.Y = k.x ? (uint16_t)(k.y & 0xFF) : k.y;
    r.D = k.d;
    r.DB = k.db;
    r.S = (uint16_t)(kEntryS + 2);
    if (!k.caller.empty() && k.caller[0] == 0xF4)
      for (uint8_t b : {0x00, 0x1F, 0x1F, 0x05}) native_push8(b);
    r.PB = 0x80;
    routine();
    EngineMode = 0;

    RoadEnd e{};
    e.done = true;
    e.ram.assign(g_ram, g_ram + kRamSize);
    const PpuState* ppu = console->ppu;
    e.vram.assign(ppu->vram, ppu->vram + 32768);
    e.cgram.assign(ppu->cgram, ppu->cgram + 256);
    e.oam.assign(ppu->oam, ppu->oam + 544);
    for (int i = 0; i < 0x80; ++i) e.dma[i] = snes_read(console, 0x004300 + (uint32_t)i);
    e.a = r.A;
    e.x = r.X;
    e.y = r.Y;
    e.s = r.S;
    e.d = r.D;
    e.db = r.DB;
    const uint8_t fl[9] = {r.fc, r.fz, r.fv, r.fn, r.fi, r.fd, r.fm, r.fx, 0};
    std::copy(fl, fl + 9, e.flags);
    const PpuJournal& j = g_ppu_journal;
    for (int part = j.flipped ? 1 : 0; part >= 0; --part) {
      const PpuJournalBank& b = j.bank[j.current ^ (uint32_t)part];
      for (uint32_t i = 0; i < b.count; ++i)
        e.register_writes.push_back((uint32_t)b.entries[i].reg << 8 | b.entries[i].value);
    }
    ppu_journal_clear();
    snes_set_dma_journal_hook(kept);
    e.dma_starts = g_native_dma_starts;
    return e;
  }

  // One case through both: the interpreter on the image's bytes, then the routine. Cycles, the
  // program bank (the native interrupt entry leaves PB alone) and the emulation flag are not
  // the routine's to match. `scratch` (begin, end) of work RAM is left out: the image's
  // stand-ins keep their log and their pushes there.
  // `open` copies into the native end what the routine's description leaves open.
  void compare(const RoadEntry& k, const std::function<void()>& routine,
               std::vector<std::pair<uint32_t, uint32_t>> scratch = {},
               const std::function<void(const RoadEnd&, RoadEnd&)>& open = {}) {
    SCOPED_TRACE(k.what);
    RoadEnd game = run(k, false);
    g_standin_calls.clear();
    RoadEnd native = run_native(k, routine);
    if (open) open(game, native);
    for (auto [b, e] : scratch) {
      std::fill(game.ram.begin() + b, game.ram.begin() + e, 0);
      std::fill(native.ram.begin() + b, native.ram.begin() + e, 0);
    }
    native.cycles = game.cycles;
    native.pb = game.pb;
    native.flags[8] = game.flags[8];
    road_expect_same(game, native, k.what);
  }
};

// A VRAM transfer queue record at offset `at` of bank $7F: VRAM word address, VMAIN, DMA control
// and B-bus register, source, bank, count, next offset.
void queue_record(uint16_t at, uint16_t vram, uint8_t vmain, uint16_t source, uint8_t bank, uint16_t count,
                  uint16_t next) {
  uint8_t* q = &g_ram[0x10000 + at];
  q[0] = (uint8_t)vram, q[1] = (uint8_t)(vram >> 8), q[2] = vmain, q[3] = 0x01, q[4] = 0x18;
  q[5] = (uint8_t)source, q[6] = (uint8_t)(source >> 8), q[7] = bank;
  q[8] = (uint8_t)count, q[9] = (uint8_t)(count >> 8), q[10] = (uint8_t)next, q[11] = (uint8_t)(next >> 8);
}
void queue_end(uint16_t end) { g_ram[0x10000] = (uint8_t)end, g_ram[0x10001] = (uint8_t)(end >> 8); }

// An interrupt entered the way the image's callers build its frame: PEA $001F, JSR to the
// vector stub, a WAI at $1F1F where the RTI returns (P = $05 from the JSR's low byte).
RoadEntry interrupt(const std::string& what, uint16_t stub, Prepare setup, bool echo = false) {
  RoadEntry e{what, stub, 1, 1, 0x1234, 0x0056, 0x0078, 0x0000, 0x00, 1,
              [setup, echo](SnesConsole* c) {
                if (echo) {
                  ASSERT_TRUE(road_sound_echo(c));
                }
                g_ram[0x1F1F] = 0xCB;
                g_ram[0x1F06] = 0xCB;
                road_quiet_nmi_inputs();
                queue_end(2);
                for (uint32_t a = kLog; a < kLog + 4; a++) g_ram[a] = 0;
                setup();
              }};
  e.caller = {0xF4, 0x1F, 0x00, 0x20, (uint8_t)stub, (uint8_t)(stub >> 8)};
  return e;
}
RoadEntry nmi(const std::string& what, Prepare setup, bool echo = false) {
  return interrupt("NMI " + what, 0xFFA1, std::move(setup), echo);
}

void every_mailbox_echoed() {
  for (int p = 0; p < 4; ++p) g_ram[0x6D + p] = kRoadEcho[p], g_ram[0x69 + p] = 63;
}

TEST_F(NativeFrame, NmiAgainstTheGamesHandler) {
  const struct {
    const char* what;
    Prepare setup;
    bool echo = false;
  } cases[] = {
      {"nmi_tick 0", [] { queue_end(2); }},
      {"nmi_tick 1", [] { g_ram[0x817] = 1; }},
      {"nmi_tick $FF", [] { g_ram[0x817] = 0xFF; }},
      {"$0094 zero, $0090 = 1", [] { g_ram[0x90] = 0x01, g_ram[0x9A] = 0x11, g_ram[0x9B] = 0x22; }},
      {"$0094 zero, $0090 = 3", [] { g_ram[0x90] = 0x03, g_ram[0xA3] = 0x33, g_ram[0xA6] = 0x66; }},
      {"$0094 set", [] { g_ram[0x94] = 0x01, g_ram[0x9E] = 0x44, g_ram[0x9F] = 0x55, g_ram[0x90] = 0x02; }},
      {"word $0096 nonzero", [] { g_ram[0x96] = 0x01; }},
      {"$0097 alone", [] { g_ram[0x97] = 0x01; }},
      {"$0095 set", [] { g_ram[0x95] = 0x01; }},
      {"mailboxes pending, no echo", [] {
         g_ram[0x6D] = 0x12, g_ram[0x6E] = 0x13, g_ram[0x6F] = 0x14;
       }},
      {"mailboxes idle with commands, index 63", [] {
         g_ram[0x69] = 63, g_ram[0x143F] = 0x21, g_ram[0x6A] = 5, g_ram[0x1445] = 0x22;
         g_ram[0x1480] = 0x23, g_ram[0x6C] = 7, g_ram[0x14C7] = 0x24;
       }},
      {"every mailbox echoed, index 63 to 0", every_mailbox_echoed, true},
      {"uploads: a queue of three records with the palette and sprites", [] {
         queue_record(2, 0x4000, 0x80, 0x8000, 0x9B, 0x40, 14);
         queue_record(14, 0x5000, 0x80, 0x1C00, 0x7E, 0x20, 26);
         queue_record(26, 0x6000, 0x81, 0x8100, 0x9B, 0x10, 38);
         queue_end(38);
         g_ram[0x1915] = 1;
         for (int i = 0; i < 544; i++) g_ram[0x1600 + i] = (uint8_t)(i * 5 + 1);
       }},
  };
  for (const auto& c : cases) {
    compare(nmi(c.what, c.setup, c.echo), [] { native_80_FFA1(); });
    if (HasFailure()) return;
  }
}

TEST_F(NativeFrame, UploadsAgainstTheGamesUpload) {
  // Entered by the image's JSR with 8-bit registers, D = 0 and DB = $80.
  auto upload = [](const std::string& what, Prepare setup) {
    RoadEntry e{"83D2 " + what, 0x8083D2, 1, 1, 0x1234, 0x0056, 0x0078, 0x0000, 0x80, 0,
                [setup](SnesConsole*) {
                  road_quiet_nmi_inputs();
                  for (int i = 0; i < 512; i++) g_ram[0x1C00 + i] = (uint8_t)(i * 3 + 7);
                  setup();
                }};
    return e;
  };
  const struct {
    const char* what;
    Prepare setup;
  } cases[] = {
      {"nothing optional", [] {}},
      {"first rider word zero, the others set", [] {
         g_ram[0x1E14] = 0x00, g_ram[0x1E15] = 0x81, g_ram[0x1E16] = 0x00, g_ram[0x1E17] = 0xFF;
         g_ram[0x1E18] = 0x40, g_ram[0x1551] = g_ram[0x1552] = g_ram[0x1553] = 0x9B;
       }},
      {"four riders", [] {
         for (int i = 0; i < 4; i++) g_ram[0x1E12 + 2 * i] = (uint8_t)(0x10 * i), g_ram[0x1E13 + 2 * i] = 0x80 + i;
         for (int i = 0; i < 4; i++) g_ram[0x1550 + i] = 0x9B;
       }},
      {"$0086 block", [] { g_ram[0x86] = 0x00, g_ram[0x87] = 0x84; }},
      {"palette", [] { g_ram[0x1915] = 0x01; }},
      {"$1E0C with $1E10 zero", [] { g_ram[0x1E0C] = 1, g_ram[0x1E10] = g_ram[0x1E11] = 0; }},
      {"$1E10 without $1E0C", [] { g_ram[0x1E0C] = 0, g_ram[0x1E10] = 0x00, g_ram[0x1E11] = 0x60; }},
      {"$1E0C and $1E10", [] {
         g_ram[0x1E0C] = 1, g_ram[0x1E10] = 0x00, g_ram[0x1E11] = 0x60, g_ram[0x1E0A] = 0x00, g_ram[0x1E0B] = 0x88;
       }},
  };
  for (const auto& c : cases) {
    const RoadEntry k = upload(c.what, c.setup);
    // JSR from the caller: the routine runs with the return bytes pushed, ends with its RTS.
    compare(k, [] {
      NativeRegs.S = (uint16_t)(RoadFixture::kEntryS + 2);
      native_push16(kCaller + 2);
      NativeRegs.PB = 0x80;
      native_80_83D2();
    });
    if (HasFailure()) return;
  }
}

TEST_F(NativeFrame, QueueFlushAgainstItsDescription) {
  auto flush = [](const std::string& what, Prepare setup) {
    RoadEntry e{"8535 " + what, 0x808535, 1, 1, 0x1234, 0x0056, 0x0078, 0x0000, 0x80, 0,
                [setup](SnesConsole*) { setup(); }};
    // JSL $80:8535; WAI.
    e.caller = {0x22, 0x35, 0x85, 0x80, 0xCB};
    return e;
  };
  const struct {
    const char* what;
    Prepare setup;
  } cases[] = {
      {"end $FFFF", [] { queue_end(0xFFFF), queue_record(2, 0x4000, 0x80, 0x8000, 0x9B, 0x40, 14); }},
      {"end 2", [] { queue_end(2), queue_record(2, 0x4000, 0x80, 0x8000, 0x9B, 0x40, 14); }},
      {"one record", [] { queue_end(14), queue_record(2, 0x4000, 0x80, 0x8000, 0x9B, 0x40, 14); }},
      {"three records", [] {
         queue_record(2, 0x4000, 0x80, 0x8000, 0x9B, 0x40, 14);
         queue_record(14, 0x0800, 0x00, 0x1000, 0x7E, 0x21, 26);
         queue_record(26, 0x6000, 0x81, 0x8100, 0x9B, 0x100, 38);
         queue_end(38);
       }},
  };
  for (const auto& c : cases) {
    compare(flush(c.what, c.setup), [] {
      NativeRegs.S = (uint16_t)(RoadFixture::kEntryS + 2);
      native_push8(0x80);
      native_push16(kCaller + 3);
      native_80_8535();
    });
    if (HasFailure()) return;
  }
}

TEST_F(NativeFrame, QueueFlushEffects) {
  // Worked from the flush's description: one record of 4 bytes from $7E:1000 to VRAM word $0400.
  const RoadEntry k{"flush", 0x808535, 1, 1, 0, 0, 0, 0, 0x80, 0, [](SnesConsole*) {
                      queue_record(2, 0x0400, 0x80, 0x1000, 0x7E, 4, 14);
                      queue_end(14);
                      g_ram[0x1000] = 0x11, g_ram[0x1001] = 0x22, g_ram[0x1002] = 0x33, g_ram[0x1003] = 0x44;
                    }, {0x22, 0x35, 0x85, 0x80, 0xCB}};
  const RoadEnd e = run_native(k, [] {
    NativeRegs.S = (uint16_t)(RoadFixture::kEntryS + 2);
    native_push8(0x80);
    native_push16(kCaller + 3);
    native_80_8535();
  });
  EXPECT_EQ(e.vram[0x0400], 0x2211);
  EXPECT_EQ(e.vram[0x0401], 0x4433);
  EXPECT_EQ(e.ram[0x10000], 2);
  EXPECT_EQ(e.ram[0x10001], 0);
  EXPECT_EQ(e.db, 0x80);
  EXPECT_EQ(e.s, RoadFixture::kEntryS + 2);
}

TEST_F(NativeFrame, IrqAgainstItsDescription) {
  // The scaled product and the line tables stand in on both sides: the image's at $80:8700 and
  // $80:8800 log their calls, the native slots run the recorder.
  jump_to_standin(0xB912, 0x8700);
  jump_to_standin(0xB91E, 0x8800);
  const struct {
    const char* what;
    bool timer;
    uint8_t bands, tables;
    uint16_t camera;
  } cases[] = {
      {"TIMEUP clear", false, 1, 1, 0x1234},  {"bands and tables off", true, 0, 0, 0x1234},
      {"bands only", true, 1, 0, 0x0000},     {"tables only", true, 0, 1, 0x1234},
      {"both, camera $1234", true, 1, 1, 0x1234}, {"both, camera $FFFF", true, 1, 1, 0xFFFF},
  };
  for (const auto& c : cases) {
    RoadEntry k = interrupt(std::string("IRQ ") + c.what, 0xFFA9, [c] {
      g_ram[0x95] = c.bands, g_ram[0x96] = c.tables;
      g_ram[0x9C] = (uint8_t)c.camera, g_ram[0x9D] = (uint8_t)(c.camera >> 8);
    });
    const auto setup = k.setup;
    k.setup = [setup, c](SnesConsole* con) {
      setup(con);
      con->irq_line = c.timer;
    };
    *native_routine_slot(0x80B912) = routine_standin<0x80B912, 2>;
    *native_routine_slot(0x80B91E) = routine_standin<0x80B91E, 2>;
    compare(k, [] { native_80_FFA9(); }, {{0x1E00, 0x1E71}, {kLog, kLog + 0x800}});
    // The calls each side logged: address, S at entry and the return bytes above it.
    RoadEnd game = run(k, false);
    const uint16_t entries = (uint16_t)(game.ram[kLog] | game.ram[kLog + 1] << 8) / 32;
    ASSERT_EQ(g_standin_calls.size(), entries) << c.what;
    for (size_t i = 0; i < g_standin_calls.size(); i++) {
      const uint8_t* l = &game.ram[kLog + 0x10 + 32 * i];
      const RoutineStandinCall& n = g_standin_calls[i];
      EXPECT_EQ((uint16_t)n.addr, (uint16_t)(l[0] | l[1] << 8)) << c.what << " call " << i;
      EXPECT_EQ(n.s, (uint16_t)(l[2] | l[3] << 8)) << c.what << " call " << i;
      EXPECT_EQ(n.stacked[0], l[4]) << c.what << " call " << i;
      EXPECT_EQ(n.stacked[1], l[5]) << c.what << " call " << i;
    }
    g_standin_calls.clear();
    if (HasFailure()) return;
  }
}

// Worked from the IRQ's description: with the bands on, the words at $1B00-$1B24 are the camera
// position times the band factors / 256, the ninth word 0, the BG1 words 5/8, 1 and 0 of it.
TEST_F(NativeFrame, IrqBandWordsByHand) {
  *native_routine_slot(0x80B912) = [] {
    // The scaled product as the game's multiply gives it: bits 8-23 of camera x factor.
    const uint32_t camera = g_ram[0x1B60] | g_ram[0x1B61] << 8;
    NativeRegs.A = (uint16_t)((camera * NativeRegs.A) >> 8);
    return native_rts();
  };
  for (uint16_t camera : {0x0000, 0x1234, 0xFFFF}) {
    RoadEntry k = interrupt("IRQ bands", 0xFFA9, [camera] {
      g_ram[0x95] = 1, g_ram[0x96] = 0;
      g_ram[0x9C] = (uint8_t)camera, g_ram[0x9D] = (uint8_t)(camera >> 8);
    });
    const auto setup = k.setup;
    k.setup = [setup](SnesConsole* con) {
      setup(con);
      con->irq_line = 1;
    };
    const RoadEnd e = run_native(k, [] { native_80_FFA9(); });
    auto word = [&](uint32_t a) { return (uint16_t)(e.ram[a] | e.ram[a + 1] << 8); };
    const uint16_t factors[8] = {0x0040, 0x00A0, 0x00A0, 0x00B0, 0x00C0, 0x00D0, 0x00E0, 0x0120};
    for (int i = 0; i < 8; i++) EXPECT_EQ(word(0x1B00 + 2 * i), (uint16_t)((uint32_t)camera * factors[i] >> 8)) << i;
    EXPECT_EQ(word(0x1B10), 0);
    EXPECT_EQ(word(0x1B20), (uint16_t)((uint32_t)camera * 0xA0 >> 8));
    EXPECT_EQ(word(0x1B22), camera);
    EXPECT_EQ(word(0x1B24), 0);
    // Everything restored, the frame's P = $05 back.
    EXPECT_EQ(e.a, 0x1234);
    EXPECT_EQ(e.d, 0x0000);
    EXPECT_EQ(e.s, RoadFixture::kEntryS + 2);
    EXPECT_EQ(e.flags[6], 0);
  }
}

TEST_F(NativeFrame, EmptyHandlerOnlyReturns) {
  RoadEntry k = interrupt("empty", 0xFFA0, [] {});
  compare(k, [] { native_80_FFA0(); });
}

// $82:811D (the HDMA channels 6 and 7 of the image) as the native side meets it: the image's
// writes, the same values; RTL.
uint32_t hdma_setup_like_the_image() {
  // (The table at $82:8004, after the joypads' jump at $82:8000.)
  static constexpr uint16_t kWrites[][2] = {{0x4360, 0x00}, {0x4370, 0x00}, {0x4361, 0x0D}, {0x4371, 0x0E},
                                            {0x4362, 0x04}, {0x4372, 0x04}, {0x4363, 0x80}, {0x4373, 0x80},
                                            {0x4364, 0x82}, {0x4374, 0x82}};
  for (const auto& w : kWrites) native_write8((uint32_t)NativeRegs.DB << 16 | w[0], (uint8_t)w[1]);
  NativeRegs.A = (uint16_t)((NativeRegs.A & 0xFF00) | 0x82);
  return native_rtl();
}

// The reset set-up as the image's code has it ($82:805F, with the forced blank and the work-RAM
// fill rebuilt in place) against the hand-written one: the stack well above the cleared range.
TEST_F(NativeFrame, ResetSetUpAgainstTheGamesCode) {
  for (uint8_t db : {0x80, 0x00}) {
    RoadEntry k{"805F DB " + std::to_string(db), 0x82805F, 1, 1, 0x1234, 0x0056, 0x0078, 0x0000, db, 0,
                [](SnesConsole*) {
                  // Bytes the set-up must keep: the stack area and the broadcast clock.
                  for (uint32_t a = 0x1E80; a < 0x1F00; a++) g_ram[a] = (uint8_t)(a ^ 0x3C);
                  for (uint32_t a = 0x1FFE0; a < 0x20000; a++) g_ram[a] = (uint8_t)(a ^ 0xC3);
                }};
    k.caller = {0x22, 0x5F, 0x80, 0x82, 0xCB};
    k.s = 0x1FF0;
    *native_routine_slot(0x82811D) = hdma_setup_like_the_image;
    RoadEnd game = run(k, false);
    RoadEnd native = run_native(k, [] {
      NativeRegs.S = 0x1FF0;
      native_push8(0x82);
      native_push16(kCaller + 3);
      NativeRegs.PB = 0x82;
      native_82_805F();
    });
    native.cycles = game.cycles;
    native.pb = game.pb;
    native.flags[8] = game.flags[8];
    native.a = game.a;  // left open
    road_expect_same(game, native, k.what);
    // Worked from the description: cleared work RAM, the kept ranges, the registers' shadows.
    for (uint32_t a : {0x0000u, 0x1E7Fu, 0x2000u, 0xFFFFu, 0x10002u, 0x1FFDFu}) EXPECT_EQ(native.ram[a], 0) << std::hex << a;
    EXPECT_EQ(native.ram[0x1E80], (uint8_t)(0x1E80 ^ 0x3C));
    EXPECT_EQ(native.ram[0x1FFF9], (uint8_t)(0x1FFF9 ^ 0xC3));
    EXPECT_EQ(native.ram[0x10000], 2);
    EXPECT_EQ(native.ram[0x0816], 0);  // the forced blank's copy, written before the clear
    EXPECT_EQ(native.ram[0x1904], 0x09);
    EXPECT_EQ(native.ram[0x1900], 0x01);
    EXPECT_EQ(native.ram[0x1905], 0x16);
    EXPECT_EQ(native.ram[0x1912], 0x20);
    EXPECT_EQ(native.ram[0x1914], 0x80);
    EXPECT_EQ(native.y, 1);
    if (HasFailure()) return;
  }
}

// The work-RAM fill alone, a count of 0 clearing all 65,536 bytes of bank $7F.
TEST_F(NativeFrame, WorkRamFillAgainstTheGamesCode) {
  const struct {
    const char* what;
    uint16_t count, address;
    uint8_t bank;
  } cases[] = {{"count 0: a whole bank", 0x0000, 0x0000, 0x7F}, {"16 bytes", 0x0010, 0x4000, 0x7E}};
  for (const auto& c : cases) {
    RoadEntry k{std::string("8232 ") + c.what, 0x828232, 0, 1, c.address, 0x0056, c.bank, 0x0000, 0x80, 0,
                [c](SnesConsole*) { g_ram[0] = (uint8_t)c.count, g_ram[1] = (uint8_t)(c.count >> 8); }};
    k.caller = {0x22, 0x32, 0x82, 0x82, 0xCB};
    k.s = 0x1FF0;
    RoadEnd game = run(k, false);
    RoadEnd native = run_native(k, [] {
      NativeRegs.S = 0x1FF0;
      native_push8(0x82);
      native_push16(kCaller + 3);
      NativeRegs.PB = 0x82;
      native_82_8232();
    });
    native.cycles = game.cycles;
    native.pb = game.pb;
    native.flags[8] = game.flags[8];
    road_expect_same(game, native, k.what);
    if (c.count == 0) {
      EXPECT_TRUE(std::all_of(native.ram.begin() + 0x10000, native.ram.end(), [](uint8_t b) { return b == 0; }));
    } else {
      for (uint32_t a = 0x4000; a < 0x4010; a++) EXPECT_EQ(native.ram[a], 0);
      EXPECT_NE(native.ram[0x4010], 0x00);
    }
  }
}

// A routine of the frame machinery entered from the caller's JSR (near) or JSL (far) as the
// interpreter meets it: the native side pushes the same return bytes and runs the routine.
std::function<void()> near_call(uint32_t (*routine)()) {
  return [routine] {
    NativeRegs.S = (uint16_t)(RoadFixture::kEntryS + 2);
    native_push16(RoadFixture::kCaller + 2);
    NativeRegs.PB = 0x80;
    routine();
  };
}
// The caller runs in the routine's bank (its work-RAM mirror): the JSL pushes that bank.
std::function<void()> far_call(uint32_t (*routine)(), uint8_t bank = 0x80) {
  return [routine, bank] {
    NativeRegs.S = (uint16_t)(RoadFixture::kEntryS + 2);
    native_push8(bank);
    native_push16(RoadFixture::kCaller + 3);
    NativeRegs.PB = bank;
    routine();
  };
}
// m1x1, D = 0, DB = $80, A/X/Y and the carry given; `far` enters by JSL.
RoadEntry shared(const std::string& what, uint32_t routine, uint8_t a, uint8_t xr, uint8_t c, Prepare setup,
                 bool far = false) {
  RoadEntry e{what, routine, 1, 1, (uint16_t)(0x5600 | a), xr, 0x0078, 0x0000, 0x80, c,
              [setup](SnesConsole*) { setup(); }};
  if (far) e.caller = {0x22, (uint8_t)routine, (uint8_t)(routine >> 8), (uint8_t)(routine >> 16), 0xCB};
  return e;
}

// The long multiply ($80:B98E, JSL) against its rebuilt steps: four byte products through the
// console's multiplier, each after a JSR to the wait at $BA66, the carries running up to the top
// byte; the product checked by hand as well.
TEST_F(NativeFrame, LongMultiplyAgainstItsSteps) {
  const struct {
    uint16_t f1, f2;
  } cases[] = {{0xFFFF, 0xFFFF}, {0x1234, 0x5678}, {0x0000, 0xFFFF}, {0x00FF, 0xFF01}, {0x8001, 0x7FFF}, {0x0100, 0x00C0}};
  for (const auto& c : cases) {
    const RoadEntry k = shared("B98E " + std::to_string(c.f1) + " x " + std::to_string(c.f2), 0x80B98E, 0x12, 0x34, 1,
                               [c] {
                                 g_ram[0] = (uint8_t)c.f1, g_ram[1] = (uint8_t)(c.f1 >> 8);
                                 g_ram[2] = (uint8_t)c.f2, g_ram[3] = (uint8_t)(c.f2 >> 8);
                               },
                               true);
    compare(k, far_call(native_80_B98E));
    const RoadEnd e = run(k, false);
    const uint32_t product = (uint32_t)c.f1 * c.f2;
    for (int i = 0; i < 4; i++) EXPECT_EQ(e.ram[4 + i], (uint8_t)(product >> 8 * i)) << k.what << " byte " << i;
    if (HasFailure()) return;
  }
}

// The byte divide, the capped adds, the ground line and the random step against their rebuilt
// steps, registers and flags included; the values the descriptions give checked by hand.
TEST_F(NativeFrame, SmallArithmeticAgainstItsSteps) {
  const struct {
    uint8_t a, x;
  } divides[] = {{100, 7}, {6, 7}, {127, 1}, {0, 5}, {7, 7}};
  for (const auto& d : divides) {
    const RoadEntry k = shared("C741 " + std::to_string(d.a) + "/" + std::to_string(d.x), 0x80C741, d.a, d.x, 0, [] {});
    compare(k, near_call(native_80_C741));
    const RoadEnd e = run(k, false);
    EXPECT_EQ(e.x, d.a / d.x) << k.what;
    EXPECT_EQ(e.a & 0xFF, d.a % d.x) << k.what;
  }
  const struct {
    uint32_t at;
    uint32_t (*routine)();
    uint8_t a, c, want;
  } caps[] = {{0x80C989, native_80_C989, 0xE6, 1, 0xFA}, {0x80C989, native_80_C989, 0xE7, 0, 0xE7},
              {0x80C989, native_80_C989, 0x00, 1, 0x14}, {0x80C990, native_80_C990, 0xE6, 0, 0xE8},
              {0x80C990, native_80_C990, 0xFF, 0, 0xFF}};
  for (const auto& c : caps) {
    const RoadEntry k = shared("cap " + std::to_string(c.at & 0xFFFF) + " " + std::to_string(c.a), c.at, c.a, 0, c.c, [] {});
    compare(k, near_call(c.routine));
    const RoadEnd e = run(k, false);
    EXPECT_EQ(e.a & 0xFF, c.want) << k.what;
    EXPECT_EQ(e.flags[0], c.a >= 0xE7) << k.what;
  }
  // The borrow of 1 - 2 is taken again by the offset's subtract: 4 - 3 - 2 - 1 - 1 - 8 = $F5.
  const struct {
    uint8_t line, height, depth, offset, want;
  } grounds[] = {{0xA0, 0, 0, 0, 0x98}, {0xA0, 0x10, 0x05, 0x02, 0x81}, {0x04, 0x03, 0x02, 0x01, 0xF5}};
  for (const auto& g : grounds) {
    const RoadEntry k = shared("C046 " + std::to_string(g.line), 0x80C046, 0x77, 3, 0, [g] {
      g_ram[0x0CD5] = g.line, g_ram[0x01FE + 3] = g.height, g_ram[0x01F6 + 3] = g.depth, g_ram[0x09C7] = g.offset;
    });
    compare(k, near_call(native_80_C046));
    EXPECT_EQ(run(k, false).a & 0xFF, g.want) << k.what;
    RoadEntry caller_a = k;
    caller_a.what = "C049 " + std::to_string(g.line);
    caller_a.routine = 0x80C049;
    caller_a.a = 0x5600 | g.line;
    compare(caller_a, near_call(native_80_C049));
  }
  const struct {
    uint8_t top, next;
  } steps[] = {{0x02, 0x00}, {0x03, 0x02}, {0x00, 0x02}, {0xFD, 0xFF}};
  for (const auto& st : steps) {
    const RoadEntry k = shared("B4CE " + std::to_string(st.top) + " " + std::to_string(st.next), 0x80B4CE, 0, 0, 1, [st] {
      g_ram[0x2C] = st.top, g_ram[0x2D] = st.next;
    });
    compare(k, near_call(native_80_B4CE));
    const RoadEnd e = run(k, false);
    // The new top bit: bit 1 of $2C exclusive-or bit 1 of $2D; $0000 keeps bit 1 of $2C.
    EXPECT_EQ(e.ram[0x2C] >> 7, ((st.top ^ st.next) >> 1) & 1) << k.what;
    EXPECT_EQ(e.ram[0x0000], st.top & 0x02) << k.what;
  }
}

// The call veneer to $81:C1AE ($80:B7EC, JSR) in each engine against the image's veneer: the
// recompiled engine runs the image's stand-in there through the interpreter, the native engine
// its routine slot; both see the long return bytes $80:B7EF above S.
TEST_F(NativeFrame, ModeSetupVeneerInEachEngine) {
  const RoadEntry k = shared("B7EC", 0x80B7EC, 0x21, 0x43, 0, [] {
    for (uint32_t a = kLog; a < kLog + 4; a++) g_ram[a] = 0;
  });
  // Recompiled engine: the same bytes to the last, the image's stand-in log included.
  compare(k, [] {
    EngineMode = 0;
    g_cpu.E = 0;  // the interpreter's native mode, as the recompiled engine runs it
    near_call(native_80_B7EC)();
  });
  // Native engine: the stand-in slot sees what the image's stand-in logged (the image's stand-in
  // also leaves its pushes below the long return bytes).
  *native_routine_slot(0x81C1AE) = routine_standin<0x81C1AE, 3>;
  g_standin_calls.clear();
  compare(k, near_call(native_80_B7EC), {{kLog, kLog + 0x800}, {0x1E00, 0x1E7B}});
  g_standin_calls.clear();
  const RoadEnd native = run_native(k, near_call(native_80_B7EC));
  const RoadEnd game = run(k, false);
  ASSERT_EQ(g_standin_calls.size(), 1u);
  const uint8_t* l = &game.ram[kLog + 0x10];
  EXPECT_EQ((uint16_t)g_standin_calls[0].addr, (uint16_t)(l[0] | l[1] << 8));
  EXPECT_EQ(g_standin_calls[0].s, (uint16_t)(l[2] | l[3] << 8));
  EXPECT_EQ(g_standin_calls[0].stacked[0], 0xEF);
  EXPECT_EQ(g_standin_calls[0].stacked[1], 0xB7);
  EXPECT_EQ(g_standin_calls[0].stacked[2], 0x80);
  EXPECT_EQ(native.s, game.s);
}

// Fixed answers for registers this console leaves to open bus or to the moment (each register's
// answers in turn, the last repeating), and the writes to the receiver's registers in order.
std::map<uint16_t, std::deque<uint8_t>> g_answers;
std::vector<std::pair<uint16_t, uint8_t>> g_receiver_writes;
int answer(uint16_t addr) {
  auto it = g_answers.find(addr);
  if (it == g_answers.end() || it->second.empty()) return -1;
  const uint8_t v = it->second.front();
  if (it->second.size() > 1) it->second.pop_front();
  return v;
}
void observe(uint16_t addr, uint8_t value) {
  if (addr >= 0x2188 && addr <= 0x2199) g_receiver_writes.push_back({addr, value});
}
struct Overlay {
  Overlay() { bus_install_read_overlay(answer), bus_install_write_observer(observe); }
  ~Overlay() { bus_install_read_overlay(nullptr), bus_install_write_observer(nullptr); }
};

// The sound-effect request ($82:862C, JSL, both accumulator widths) against its steps: the ring
// at the write index, the index on modulo 64, the last command; P and X as they were.
TEST_F(NativeFrame, SoundRequestAgainstItsSteps) {
  const struct {
    const char* what;
    uint8_t m, index, c;
  } cases[] = {{"index 0", 1, 0, 0}, {"index 63 wraps", 1, 63, 1}, {"16-bit accumulator", 0, 17, 1}};
  for (const auto& c : cases) {
    RoadEntry k = shared(std::string("862C ") + c.what, 0x82862C, 0x2D, 0x9A, c.c, [c] {
      g_ram[0x65] = c.index;
    }, true);
    k.m = c.m;
    k.a = 0x122D;
    compare(k, far_call(native_82_862C, 0x82));
    const RoadEnd e = run(k, false);
    EXPECT_EQ(e.ram[0x1400 + c.index], 0x2D) << c.what;
    EXPECT_EQ(e.ram[0x65], (c.index + 1) & 63) << c.what;
    EXPECT_EQ(e.ram[0x71], 0x2D) << c.what;
    EXPECT_EQ(e.x, 0x9A) << c.what;
    EXPECT_EQ(e.flags[6], c.m) << c.what;
  }
}

// The rest of bank $82's per-frame and reset services against their steps: the joypads (the
// automatic read waited for, signature bits, held over two reads, released), the frame timers
// (divider at 0 and not), the sprite hide (with and without `oam_keep`), the digit tile and the
// VRAM clear (A left open).
TEST_F(NativeFrame, BankTwoServicesAgainstTheirSteps) {
  Overlay overlay;
  const struct {
    const char* what;
    uint8_t pad1_low, pad1_high, pad2_low, pad2_high, prev;
  } pads[] = {{"pressed", 0x80, 0x10, 0x40, 0x08, 0x00},
              {"held over two reads", 0x80, 0x10, 0x40, 0x08, 0xFF},
              {"released", 0x00, 0x00, 0x00, 0x00, 0xFF},
              {"signature bits: no buttons", 0x81, 0x10, 0x4F, 0x08, 0xC0}};
  for (const auto& p : pads) {
    const RoadEntry k = shared(std::string("8000 ") + p.what, 0x828000, 0x11, 0x22, 1, [p] {
      g_answers.clear();
      g_answers[0x4212] = {0x01, 0x81, 0x80};
      g_answers[0x4218] = {p.pad1_low}, g_answers[0x4219] = {p.pad1_high};
      g_answers[0x421A] = {p.pad2_low}, g_answers[0x421B] = {p.pad2_high};
      for (uint8_t a = 0x28; a < 0x2C; a++) g_ram[a] = p.prev;
    }, true);
    compare(k, far_call(native_82_8000, 0x82));
    const RoadEnd e = run(k, false);
    const uint8_t low1 = (p.pad1_low & 0x0F) ? 0 : p.pad1_low;
    const uint8_t high2 = (p.pad2_low & 0x0F) ? 0 : p.pad2_high;
    EXPECT_EQ(e.ram[0x24], low1) << p.what;
    EXPECT_EQ(e.ram[0x26], (uint8_t)(low1 & ~p.prev)) << p.what;
    EXPECT_EQ(e.ram[0x22], high2) << p.what;
    EXPECT_EQ(e.ram[0x23], (uint8_t)(high2 & ~p.prev)) << p.what;
    EXPECT_EQ(e.ram[0x29], high2) << p.what;
    EXPECT_EQ(e.a & 0xFF, (uint8_t)(high2 & ~p.prev)) << p.what;
    EXPECT_EQ(e.y, high2) << p.what;
  }
  for (uint8_t divider : {0, 5}) {
    const RoadEntry k = shared("86EB divider " + std::to_string(divider), 0x8286EB, 0, 0, 0, [divider] {
      g_ram[0x38] = divider;
      for (int i = 0; i < 42; i++) g_ram[0x39 + i] = (uint8_t)(i % 3 ? i : 0);
    }, true);
    compare(k, far_call(native_82_86EB, 0x82));
    const RoadEnd e = run(k, false);
    EXPECT_EQ(e.ram[0x38], divider ? divider - 1 : 10);
    EXPECT_EQ(e.ram[0x39 + 22], 21);                   // the last frame timer, every frame
    EXPECT_EQ(e.ram[0x39 + 23], divider ? 23 : 22);     // the first slow timer, on the eleventh
  }
  for (uint8_t keep : {0, 1}) {
    const RoadEntry k = shared("8782 oam_keep " + std::to_string(keep), 0x828782, 0x33, 0x44, 0, [keep] {
      g_ram[0x1958] = keep;
    }, true);
    compare(k, far_call(native_82_8782, 0x82));
    const RoadEnd e = run(k, false);
    const uint8_t size0 = (uint8_t)(0x1820 * 7 + (0x1820 >> 8) * 13 + 0x5A);
    EXPECT_EQ(e.ram[0x1820], size0);
    EXPECT_EQ(e.ram[0x1601 + 4 * 127] == 0xF0, keep == 0);
    EXPECT_EQ(e.ram[0x189F] == 0, keep == 0);
  }
  for (uint8_t digit : {0, 7, 10}) {
    const RoadEntry k = shared("84B2 " + std::to_string(digit), 0x8284B2, digit, 0x55, 0, [] {}, true);
    compare(k, far_call(native_82_84B2, 0x82));
    EXPECT_EQ(run(k, false).a & 0xFF, 0x30 + digit);  // the image's table: $30 + index
  }
  const RoadEntry clear = shared("818F", 0x82818F, 0x66, 0x77, 0, [] {}, true);
  compare(clear, far_call(native_82_818F, 0x82), {}, [](const RoadEnd& game, RoadEnd& native) { native.a = game.a; });
  const RoadEnd e = run(clear, false);
  for (uint32_t w : {0x0000u, 0x0FFFu}) EXPECT_EQ(e.vram[w], 0x00FC) << w;
  for (uint32_t w : {0x1800u, 0x1FFFu}) EXPECT_EQ(e.vram[w], 0x00FF) << w;
  EXPECT_EQ(e.ram[0], 0);
  EXPECT_EQ(e.ram[1], 0);
  EXPECT_EQ(e.y, 1);
}

// The random byte ($81:A304, JSL) against its steps with STAT78 and the counters' bytes pinned
// by the read overlay (STAT78 $03, H $0155, V $00A7), the caller's carry entering first: carry 0
// gives 3 + $55 + $01 + $A7 + $00 = $01, exclusive-or $5A = $5B, + $21 + 3 + $D0 + $07 (the
// carry of $D0 in) = $57; carry 1 gives $02, $58 and $54.
TEST_F(NativeFrame, RandomByteAgainstItsSteps) {
  Overlay overlay;
  for (uint8_t carry : {0, 1}) {
    const RoadEntry k = shared("A304 carry " + std::to_string(carry), 0x81A304, 0x99, 0x12, carry, [] {
      g_answers.clear();
      g_answers[0x213F] = {0x03};
      g_answers[0x213C] = {0x55, 0x01};
      g_answers[0x213D] = {0xA7, 0x00};
      g_ram[0x63] = 0x5A, g_ram[0x64] = 0x21, g_ram[0x1FFFF] = 3, g_ram[0x1FFFA] = 0xD0, g_ram[0x1FFFB] = 0x07;
    }, true);
    compare(k, far_call(native_81_A304, 0x81));
    EXPECT_EQ(run(k, false).a & 0xFF, carry ? 0x54 : 0x57);
  }
}

// The receiver's serial poll ($80:9FE1 over $80:9879 and $80:9898) against its steps: the bytes
// the serial register gives most significant bit first, the writes to $2199 and $2197 in order.
TEST_F(NativeFrame, SerialPollAgainstItsSteps) {
  Overlay overlay;
  const struct {
    const char* what;
    uint8_t bytes[3];
  } cases[] = {{"second byte's low bits set", {0xA5, 0x03, 0x5A}},
               {"not both set", {0x00, 0x02, 0xFF}},
               {"open bus", {0xFF, 0xFF, 0xFF}}};
  for (const auto& c : cases) {
    const RoadEntry k = shared(std::string("9FE1 ") + c.what, 0x809FE1, 0x21, 0x43, 1, [c] {
      g_answers.clear();
      g_receiver_writes.clear();
      std::deque<uint8_t> bits;
      for (uint8_t byte : c.bytes)
        for (int b = 7; b >= 0; b--) bits.push_back((byte >> b) & 1 ? 0xC3 : 0x3C);
      g_answers[0x2199] = bits;
    });
    RoadEnd game = run(k, false);
    const auto game_writes = g_receiver_writes;
    RoadEnd native = run_native(k, near_call(native_80_9FE1));
    native.cycles = game.cycles, native.pb = game.pb, native.flags[8] = game.flags[8];
    road_expect_same(game, native, k.what);
    EXPECT_EQ(g_receiver_writes, game_writes) << c.what;
    for (int i = 0; i < 3; i++) EXPECT_EQ(game.ram[i], c.bytes[i]) << c.what;
    ASSERT_EQ(game_writes.size(), 1u + 3 * 16 + 1 + ((c.bytes[1] & 3) == 3)) << c.what;
    EXPECT_EQ(game_writes.back().first, (c.bytes[1] & 3) == 3 ? 0x2197 : 0x2199) << c.what;
  }
}


// The text queue ($80:B2DA, $80:B2DE, JSR) against its steps: headers $11 and $27 on an empty
// queue and behind a record; X and Y kept, A left open (its low byte is the last high-byte sum
// on both sides), the pushes' leftovers below S not compared.
TEST_F(NativeFrame, TextQueueAgainstItsSteps) {
  const struct {
    const char* what;
    uint32_t at;
    uint32_t (*routine)();
    uint8_t header;
    uint16_t end;
  } cases[] = {{"B2DA $11 empty", 0x80B2DA, native_80_B2DA, 0x11, 2},
               {"B2DE $27 empty", 0x80B2DE, native_80_B2DE, 0x27, 2},
               {"B2DE $27 behind a record", 0x80B2DE, native_80_B2DE, 0x27, 0x0140},
               {"B2DA $32 row carry", 0x80B2DA, native_80_B2DA, 0x32, 2}};
  for (const auto& c : cases) {
    const RoadEntry k = shared(std::string("queue ") + c.what, c.at, 0x5C, 0x9D, 1, [c] {
      queue_end(c.end);
      g_ram[0x00] = 0xF0, g_ram[0x01] = 0x18, g_ram[0x02] = 0x00, g_ram[0x03] = 0x1D, g_ram[0x0F] = 0x2C;
      g_ram[0x1D00] = c.header;
      for (int i = 1; i < 32; i++) g_ram[0x1D00 + i] = (uint8_t)(0x40 + i);
    });
    compare(k, near_call(c.routine), {{0x1E00, RoadFixture::kEntryS}},
            [](const RoadEnd& game, RoadEnd& native) { native.a = (uint16_t)((game.a & 0xFF00) | (native.a & 0xFF)); });
    const RoadEnd e = run(k, false);
    auto w = [&](uint32_t a) { return (uint16_t)(e.ram[a] | e.ram[a + 1] << 8); };
    const int rows = c.header >> 4, columns = c.header & 15;
    const uint8_t attr = c.at == 0x80B2DA ? 0x20 : 0x2C;
    EXPECT_EQ(w(0x10000), c.end + rows * (12 + 2 * columns)) << c.what;  // $27: end + 52
    for (int row = 0; row < rows; row++) {
      const uint32_t rec = 0x10000 + c.end + row * (12 + 2 * columns);
      EXPECT_EQ(w(rec), 0x18F0 + 0x20 * row) << c.what << " row " << row;  // the second row + $20
      EXPECT_EQ(w(rec + 5), (uint16_t)(rec + 12)) << c.what;
      EXPECT_EQ(w(rec + 8), 2 * columns) << c.what;
      EXPECT_EQ(w(rec + 12), attr << 8 | (0x41 + row * columns)) << c.what;
    }
    EXPECT_EQ(e.x, 0x9D) << c.what;
    EXPECT_EQ(e.y, 0x78) << c.what;
  }
}

// The race texts' one more line ($80:A650, JSR): nothing once the race is over; otherwise the
// address and string set and the two-byte queue $80:B38B reached by a jump (a stand-in on both
// sides), whose RTS returns to the caller.
TEST_F(NativeFrame, OneMoreTextAgainstItsSteps) {
  native_routines_install();  // the jump goes through the routine table
  *native_routine_slot(0x80B38B) = routine_standin<0x80B38B, 2>;
  for (uint8_t over : {0, 1}) {
    const RoadEntry k = shared("A650 race_end_state " + std::to_string(over), 0x80A650, 0x11, 0x22, 0, [over] {
      g_ram[0x84] = over;
      for (uint32_t a = kLog; a < kLog + 4; a++) g_ram[a] = 0;
    });
    g_standin_calls.clear();
    compare(k, near_call(native_80_A650), {{kLog, kLog + 0x800}, {0x1E00, RoadFixture::kEntryS + 1}});
    const RoadEnd e = run(k, false);
    EXPECT_EQ(g_standin_calls.size(), over ? 0u : 1u);
    EXPECT_EQ((uint16_t)(e.ram[kLog] | e.ram[kLog + 1] << 8) / 32, over ? 0 : 1);
    if (!over) {
      EXPECT_EQ(e.ram[0x00] | e.ram[0x01] << 8, 0x1892);
      EXPECT_EQ(e.ram[0x02] | e.ram[0x03] << 8, 0xA666);
      EXPECT_EQ(g_standin_calls[0].stacked[0], (uint8_t)(RoadFixture::kCaller + 2));
    }
  }
}

// The big-digit record ($80:F15F by JSR with a 16-bit accumulator, $80:F15B by JSL) against its
// steps: 0 blank in all five places, 65,535 as 6 5 5 3 5, each with the trailing zero; the carry
// and overflow of the places' subtractions left open.
TEST_F(NativeFrame, DigitRecordAgainstItsSteps) {
  const struct {
    uint16_t value;
    uint8_t top[6];
  } cases[] = {{0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
               {65535, {6, 5, 5, 3, 5, 0}},
               {1204, {0xFF, 1, 2, 0, 4, 0}},
               {10, {0xFF, 0xFF, 0xFF, 1, 0, 0}}};
  const auto open = [](const RoadEnd& game, RoadEnd& native) {
    native.flags[0] = game.flags[0];
    native.flags[2] = game.flags[2];
  };
  for (const auto& c : cases) {
    RoadEntry k = shared("F15F " + std::to_string(c.value), 0x80F15F, 0, 0x31, 1, [] {});
    k.m = 0;
    k.a = c.value;
    compare(k, near_call(native_80_F15F), {}, open);
    const RoadEnd e = run(k, false);
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(e.ram[0x03D0 + i], c.top[i]) << c.value << " place " << i;
      EXPECT_EQ(e.ram[0x03D6 + i], c.top[i] == 0xFF ? 0xFF : (uint8_t)(c.top[i] | 0x10)) << c.value << " place " << i;
    }
    EXPECT_EQ(e.ram[0x03CF], 0x26);
    EXPECT_EQ(e.y, 5);
    k.what = "F15B " + std::to_string(c.value);
    k.routine = 0x80F15B;
    k.caller = {0x22, 0x5B, 0xF1, 0x80, 0xCB};
    compare(k, far_call(native_80_F15B), {}, open);
  }
}

// The score carries ($80:FE68 by JSR, $80:FE64 by JSL) against their steps: 9 9 + 1 carries up,
// a carry out of the top digit stays in it; the flags left open.
TEST_F(NativeFrame, ScoreCarriesAgainstTheirSteps) {
  const struct {
    uint8_t score[6], pending[6], want[6];
  } cases[] = {{{0, 0, 0, 0, 9, 9}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0}},
               {{9, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 1}, {10, 0, 0, 0, 0, 0}},
               {{1, 2, 3, 4, 5, 6}, {0, 7, 8, 9, 0, 5}, {2, 0, 2, 3, 6, 1}}};
  const auto open = [](const RoadEnd& game, RoadEnd& native) {
    for (int f = 0; f < 4; f++) native.flags[f] = game.flags[f];
  };
  for (const auto& c : cases) {
    for (const bool far : {false, true}) {
      const RoadEntry k = shared(std::string(far ? "FE64 " : "FE68 ") + std::to_string(c.score[5]),
                                 far ? 0x80FE64 : 0x80FE68, 0x44, 0x55, 1, [c] {
                                   std::copy(c.score, c.score + 6, &g_ram[0x0CE5]);
                                   std::copy(c.pending, c.pending + 6, &g_ram[0x09AC]);
                                 }, far);
      compare(k, far ? far_call(native_80_FE64) : near_call(native_80_FE68), {}, open);
      const RoadEnd e = run(k, false);
      for (int i = 0; i < 6; i++) {
        EXPECT_EQ(e.ram[0x0CE5 + i], c.want[i]) << k.what << " digit " << i;
        EXPECT_EQ(e.ram[0x09AC + i], 0) << k.what;
      }
      EXPECT_EQ(e.x, 0xFF);
      EXPECT_EQ(e.a & 0xFF, 0);
    }
  }
}

// The distance run's variant step ($80:F02D, JSR) through the image's table: variant 0 changes
// nothing, 1 takes the distance so far, 2 waits for the bike to stop (moving and stopped).
TEST_F(NativeFrame, RunVariantStepAgainstItsSteps) {
  native_routines_install();  // the computed jump goes through the routine table
  const struct {
    const char* what;
    uint8_t variant, speed;
  } cases[] = {{"variant 0", 0, 0}, {"variant 1", 1, 0}, {"variant 2 moving", 2, 3}, {"variant 2 stopped", 2, 0}};
  for (const auto& c : cases) {
    const RoadEntry k = shared(std::string("F02D ") + c.what, 0x80F02D, 0x66, 0x77, 0, [c] {
      g_ram[0xC7] = c.variant;
      g_ram[0x9C] = 0x34, g_ram[0x9D] = 0x12, g_ram[0xC8] = 0x78, g_ram[0xC9] = 0x02;
      g_ram[0x01BE] = c.speed, g_ram[0x01C6] = 0, g_ram[0x01CE] = 0;
      g_ram[0x63] = 0x10;
    });
    compare(k, near_call(native_80_F02D));
    const RoadEnd e = run(k, false);
    const uint16_t result = (uint16_t)(e.ram[0x1569] | e.ram[0x156A] << 8);
    EXPECT_EQ(result == 0x1234 - 0x0278, c.variant == 1) << c.what;
    EXPECT_EQ(e.ram[0x01B6] == 0xB0, c.variant == 2 && !c.speed) << c.what;
    EXPECT_EQ(e.ram[0x63], c.variant == 2 && !c.speed ? 0x11 : 0x10) << c.what;
  }
}

// The hardware multiply $80:B9FA (JSR, 8-bit accumulator, 16-bit index registers) against the
// game's bytes the translated body is made from (the same source in both images): where the middle
// sum overflows, the game's top byte is one short ($FFFF x $FFFF: $FE) and the hand-written one
// exact ($FF); its only caller, the scaled product, reads bytes 1 and 2, which agree.
TEST_F(NativeFrame, HardwareMultiplyAgainstTheGamesBytes) {
  const struct {
    uint16_t f1, f2;
  } cases[] = {{0x1234, 0x5678}, {0x0100, 0x00C0}, {0x8000, 0x8000}, {0xFFFF, 0xFFFF}};
  for (const auto& c : cases) {
    RoadEntry k = shared("B9FA " + std::to_string(c.f1) + " x " + std::to_string(c.f2), 0x80B9FA, 0x12, 0x34, 1, [c] {
      g_ram[0x60] = (uint8_t)c.f1, g_ram[0x61] = (uint8_t)(c.f1 >> 8);
      g_ram[0x62] = (uint8_t)c.f2, g_ram[0x63] = (uint8_t)(c.f2 >> 8);
    });
    k.x = 0;
    const uint32_t product = (uint32_t)c.f1 * c.f2;
    const bool short_top = c.f1 == 0xFFFF;
    compare(k, near_call(native_80_B9FA), {}, [short_top](const RoadEnd& game, RoadEnd& native) {
      if (!short_top) return;
      EXPECT_EQ(game.ram[0x67], 0xFE);
      EXPECT_EQ(native.ram[0x67], 0xFF);
      native.ram[0x67] = game.ram[0x67];
      native.a = game.a;
      for (int f = 0; f < 4; f++) native.flags[f] = game.flags[f];
    });
    const RoadEnd e = run(k, false);
    for (int i = 0; i < 3; i++) EXPECT_EQ(e.ram[0x64 + i], (uint8_t)(product >> 8 * i)) << k.what << " byte " << i;
  }
}

// The mode graphics loader ($82:9182, JSL from its bank) against the game's bytes for it, the
// same source the translated body's image takes, the rebuilt VRAM fill running on both sides and
// the two expansions ($82:8BFE per row, $82:8BD8 for the palette) stand-ins: an RTS in the image,
// the logging stand-in natively. The image's lists: mode 4 its own rows and, with `segment_half`
// 0, the list $24 further; modes 9 and $0A theirs and, below minute 40 ($28), the lists $2C and
// $24 further; mode 1's list opens with $FFFF. Each row sends $7E:(4000 + offset), which holds
// the fixture's work-RAM pattern, to its VRAM address.
TEST_F(NativeFrame, ModeGraphicsAgainstTheGamesBytes) {
  const struct {
    const char* what;
    uint8_t mode, half, minute;
    uint16_t vram, offset;  // the first row's VRAM word address and buffer offset
    size_t rows;            // row transfers after the fill's four
  } cases[] = {
      {"mode 4, segment_half 0: the variant list", 4, 0, 0x40, 0x6000, 0x20, 1},
      {"mode 4, segment_half 1: its own list", 4, 1, 0x10, 0x5000, 0x00, 4},
      {"mode 9, minute 39: the variant list", 9, 1, 0x27, 0x6800, 0x00, 2},
      {"mode 9, minute 40: its own list", 9, 0, 0x28, 0x5800, 0x00, 5},
      {"mode $0A, minute 39: the variant list", 0x0A, 1, 0x27, 0x7800, 0x10, 1},
      {"mode $0A, minute 40: its own list", 0x0A, 0, 0x28, 0x7000, 0x00, 4},
      {"mode 1: a list opening with $FFFF", 1, 0, 0x10, 0, 0, 0},
  };
  for (uint32_t at : {0x8BFEu, 0x8BD8u}) rom[0x10000 + at - 0x8000] = 0x60;
  *native_routine_slot(0x828BFE) = routine_standin<0x828BFE, 2>;
  *native_routine_slot(0x828BD8) = routine_standin<0x828BD8, 2>;
  auto pattern = [](uint32_t i) { return (uint8_t)(i * 7 + (i >> 8) * 13 + 0x5A); };
  for (const auto& c : cases) {
    RoadEntry k{std::string("9182 ") + c.what, 0x829182, 1, 1, 0x1234, 0x0056, 0x0078, 0x0000, 0x80, 0,
                [c](SnesConsole*) {
                  g_ram[0x76] = c.mode, g_ram[0x7D] = c.half, g_ram[0x1FFFF] = c.minute;
                  g_ram[0x190E] = 0x81, g_ram[0x1915] = 0x05;
                }};
    k.caller = {0x22, 0x82, 0x91, 0x82, 0xCB};
    compare(k, far_call(native_82_9182, 0x82));
    // Natively: one expansion per row, then the palette's, each with its call's return bytes.
    ASSERT_EQ(g_standin_calls.size(), c.rows + 1) << c.what;
    for (size_t i = 0; i < g_standin_calls.size(); i++) {
      const bool palette = i == c.rows;
      EXPECT_EQ(g_standin_calls[i].addr, palette ? 0x828BD8u : 0x828BFEu) << c.what;
      EXPECT_EQ(g_standin_calls[i].stacked[0], palette ? 0x67 : 0x1F) << c.what << " call " << i;
      EXPECT_EQ(g_standin_calls[i].stacked[1], 0x92) << c.what << " call " << i;
    }
    const RoadEnd e = run(k, false);
    EXPECT_EQ(e.dma_starts.size(), 4 + c.rows) << c.what;
    if (c.rows) {
      const uint32_t from = 0x4000 + c.offset;
      EXPECT_EQ(e.vram[c.vram], pattern(from) | pattern(from + 1) << 8) << c.what;
      EXPECT_EQ(e.dma_starts[4].address, from) << c.what;
    }
    EXPECT_EQ(e.vram[0x1FFF], 0x00FF) << c.what;  // the fill
    EXPECT_EQ(e.ram[0x1915], 0x06) << c.what;
    EXPECT_EQ(e.ram[0x1566], 0x10 + c.mode) << c.what;  // the image's per-mode bytes
    EXPECT_EQ(e.ram[0x1E0C], c.mode & 1) << c.what;
    EXPECT_EQ(e.ram[0x190F], 0x40 + c.mode) << c.what;
    EXPECT_EQ(e.ram[0x1B00] | e.ram[0x1B0F] | e.ram[0x1B20] | e.ram[0x1B2F], 0) << c.what;
    EXPECT_EQ(e.a & 0xFF, 0x81) << c.what;  // NMITIMEN back from its shadow
    if (HasFailure()) return;
  }
}

// The satellite receiver and the broadcast clock against their rebuilt steps, the receiver's
// registers answered by the read overlay and its writes compared in order: work RAM, VRAM and
// the flags the routines return (A, X and Y left open: each routine pulls its caller's P, and
// the search's bank push leaves a byte below S).
struct ReceiverCase {
  std::string what;
  uint32_t at;
  uint32_t (*routine)();
  uint8_t m, x;
  std::function<void()> setup;
};
void receiver_compare(NativeFrame& t, const ReceiverCase& c) {
  RoadEntry k{c.what, c.at, c.m, c.x, 0x1234, 0x0056, 0x0078, 0x0000, 0x80, 0, [c](SnesConsole*) {
                g_answers.clear();
                g_receiver_writes.clear();
                c.setup();
              }};
  k.caller = {0x22, (uint8_t)c.at, (uint8_t)(c.at >> 8), (uint8_t)(c.at >> 16), 0xCB};
  RoadEnd game = t.run(k, false);
  const auto game_writes = g_receiver_writes;
  RoadEnd native = t.run_native(k, far_call(c.routine, 0x81));
  native.cycles = game.cycles, native.pb = game.pb, native.flags[8] = game.flags[8];
  native.a = game.a, native.x = game.x, native.y = game.y;
  for (uint32_t a = 0x1E00; a <= RoadFixture::kEntryS; a++) native.ram[a] = game.ram[a];
  road_expect_same(game, native, c.what);
  EXPECT_EQ(g_receiver_writes, game_writes) << c.what;
}

// One directory group at $7E:9BF4 + offset: id, count, 13-byte entries with (id, channel).
void directory_group(uint16_t& at, uint16_t id, std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
  uint8_t* g = &g_ram[0x9BEC + at];
  g[0] = (uint8_t)id, g[1] = (uint8_t)(id >> 8), g[2] = (uint8_t)entries.size();
  int i = 0;
  for (auto [entry, channel] : entries) {
    uint8_t* e = g + 3 + 13 * i++;
    for (int b = 0; b < 13; b++) e[b] = (uint8_t)(0x90 + b);
    e[1] = (uint8_t)entry, e[2] = (uint8_t)(entry >> 8), e[11] = (uint8_t)channel, e[12] = (uint8_t)(channel >> 8);
  }
  at = (uint16_t)(at + 3 + 13 * entries.size());
}

TEST_F(NativeFrame, ReceiverDetectionAndChannelAgainstTheirSteps) {
  Overlay overlay;
  // The probe failing at each check, and passing.
  const struct {
    const char* what;
    std::map<uint16_t, std::deque<uint8_t>> answers;
  } probes[] = {{"$AA not read back", {{0x2188, {0xA0}}}},
                {"$55 not read back", {{0x2188, {0xAA, 0x50}}}},
                {"a register not cleared", {{0x2188, {0xAA, 0x55, 0x00}}, {0x218F, {0x04}}}},
                {"every check passes", {{0x2188, {0xAA, 0x55, 0x00}}, {0x2189, {0}}, {0x218E, {0}}, {0x218F, {0}}}}};
  for (const auto& p : probes) {
    const auto answers = p.answers;
    receiver_compare(*this, {std::string("FA68 ") + p.what, 0x81FA68, native_81_FA68, 1, 1, [answers] { g_answers = answers; }});
    receiver_compare(*this, {std::string("FA81 ") + p.what, 0x81FA81, native_81_FA81, 1, 0, [answers] { g_answers = answers; }});
  }
  // The directory: a hit in the second group, a miss over three groups, 0 groups as 256 (an
  // all-zero directory), a matching group of 0 entries stepped as 256.
  const struct {
    const char* what;
    std::function<void()> directory;
  } searches[] = {{"hit", [] {
                     uint16_t at = 8;
                     directory_group(at, 0x0202, {{0x0800, 0x1111}});
                     directory_group(at, 0x0101, {{0x0700, 0x2222}, {0x0800, 0x3456}});
                     g_ram[0x9BF2] = 2;
                   }},
                  {"miss", [] {
                     uint16_t at = 8;
                     directory_group(at, 0x0202, {{0x0800, 0x1111}});
                     directory_group(at, 0x0101, {{0x0700, 0x2222}});
                     directory_group(at, 0x0303, {});
                     g_ram[0x9BF2] = 3;
                   }},
                  {"0 groups as 256", [] {
                     for (uint32_t a = 0x9BEC; a < 0xA000; a++) g_ram[a] = 0;
                   }}};
  for (const auto& d : searches) {
    const auto directory = d.directory;
    receiver_compare(*this, {std::string("F80C ") + d.what, 0x81F80C, native_81_F80C, 1, 1, directory});
    receiver_compare(*this, {std::string("F9C8 ") + d.what, 0x81F9C8, native_81_F9C8, 0, 0, [directory] {
                               directory();
                               g_ram[0x13D3] = 0x01, g_ram[0x13D4] = 0x01, g_ram[0x13D5] = 0x00, g_ram[0x13D6] = 0x08;
                             }});
  }
  // Worked from the search's description: the hit's channel $3456 opened, the miss's sentinel.
  RoadEntry open{"F80C hit", 0x81F80C, 1, 1, 0, 0, 0, 0, 0x80, 0, [&](SnesConsole*) { searches[0].directory(); }};
  open.caller = {0x22, 0x0C, 0xF8, 0x81, 0xCB};
  RoadEnd e = run(open, false);
  EXPECT_EQ(e.ram[0x1FFF7] | e.ram[0x1FFF8] << 8, 0x3456);
  EXPECT_EQ(e.flags[0], 0);
  open.setup = [&](SnesConsole*) { searches[1].directory(); };
  e = run(open, false);
  EXPECT_EQ(e.ram[0x1FFF7] | e.ram[0x1FFF8] << 8, 0x5533);
  EXPECT_EQ(e.ram[0x13C9], 3);
  EXPECT_EQ(e.flags[0], 1);
}

TEST_F(NativeFrame, ReceiverPollAgainstItsSteps) {
  Overlay overlay;
  // A packet: reads 6 and 7 = 1, 8-10 = 0, 12 the minute, 13 the hour, 14-16 and 18 the stamp.
  const auto packet = [](uint8_t minute, uint8_t marker = 0) {
    return std::deque<uint8_t>{0x11, 0x12, 0x13, 0x14, 0x15, 1, 1, 0, marker, 0, 0x1B, minute, 0x13, 0xE1, 0xE2, 0xE3, 0x77, 0xE4};
  };
  const auto waiting = [](std::deque<uint8_t> data, uint16_t channel = 0x3456, uint8_t status = 0) {
    g_answers[0x2190] = {1};
    g_answers[0x218E] = {(uint8_t)channel};
    g_answers[0x218F] = {(uint8_t)(channel >> 8)};
    g_answers[0x2193] = {status};
    g_answers[0x2192] = std::move(data);
  };
  const auto clock = [](uint8_t minute, uint8_t hour, uint16_t count, uint8_t synced) {
    g_ram[0x1FFFF] = minute, g_ram[0x1FFF9] = hour, g_ram[0x1FFFA] = (uint8_t)count, g_ram[0x1FFFB] = (uint8_t)(count >> 8);
    g_ram[0x1FFFC] = synced, g_ram[0x1FFF7] = 0x56, g_ram[0x1FFF8] = 0x34;
  };
  const struct {
    const char* what;
    std::function<void()> setup;
    uint8_t minute;
    uint16_t count;
  } cases[] = {
      {"no packet", [=] { g_answers[0x2190] = {0}; clock(3, 19, 100, 1); }, 3, 101},
      {"another channel", [=] { waiting(packet(9), 0x3457); clock(3, 19, 100, 1); }, 3, 101},
      {"dropped by status", [=] { waiting(packet(9), 0x3456, 0x08); clock(3, 19, 100, 1); }, 3, 101},
      {"dropped by marker", [=] { waiting(packet(9, 1)); clock(3, 19, 100, 1); }, 3, 101},
      {"minute change", [=] { waiting(packet(9)); clock(3, 19, 100, 1); }, 9, 0},
      {"same minute, not synced", [=] { waiting(packet(3)); clock(3, 19, 100, 0); }, 3, 0},
      {"same minute, synced", [=] { waiting(packet(3)); clock(3, 19, 100, 1); }, 3, 101},
      {"step at 3,660", [=] { g_answers[0x2190] = {0}; clock(3, 19, 3659, 1); }, 4, 0},
      {"minute 60, hour 16", [=] { g_answers[0x2190] = {0}; clock(59, 16, 3659, 1); }, 60, 0},
      {"minute 60, hour 17", [=] { g_answers[0x2190] = {0}; clock(59, 17, 3659, 1); }, 60, 0},
      {"minute 61", [=] { g_answers[0x2190] = {0}; clock(60, 16, 3659, 1); }, 61, 0},
  };
  for (const auto& c : cases) {
    receiver_compare(*this, {std::string("F8BB ") + c.what, 0x81F8BB, native_81_F8BB, 1, 1, c.setup});
    RoadEntry k{c.what, 0x81F8BB, 1, 1, 0, 0, 0, 0, 0x80, 0, [&](SnesConsole*) {
                  g_answers.clear();
                  g_receiver_writes.clear();
                  c.setup();
                }};
    k.caller = {0x22, 0xBB, 0xF8, 0x81, 0xCB};
    const RoadEnd e = run(k, false);
    EXPECT_EQ(e.ram[0x1FFFF], c.minute) << c.what;
    EXPECT_EQ(e.ram[0x1FFFA] | e.ram[0x1FFFB] << 8, c.count) << c.what;
    const bool signal = std::string(c.what) == "minute 60, hour 16";
    EXPECT_EQ(std::count(g_receiver_writes.begin(), g_receiver_writes.end(), std::pair<uint16_t, uint8_t>{0x2197, 0x80}),
              signal ? 1 : 0)
        << c.what;
  }
}

}  // namespace
