// The game-shaped image (tests/roms/vortle_shape.s) with one routine entered by a JSR from our
// caller in work RAM inside a scheduler slice: once with the interpreter alone, once with the
// generated tree's entry table bound, so that every key with a written body bounces into it.
// The end state covers the CPU, work RAM, VRAM, CGRAM, OAM, the DMA registers and the order of
// the writes to the picture registers the per-line journal keeps ($2100-$2133 but the data
// ports and their addresses, and $420C).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/devices/snes_console.h"
#include "runtime/native/native_fixture.h"
#include "support/still_host_clock.h"

struct RoadEntry {
  std::string what;
  uint32_t routine;  // 24-bit; the caller runs in the routine's bank
  uint8_t m, x;      // flag bytes at the call
  uint16_t a, xr, y, d;
  uint8_t db;
  uint8_t c;
  std::function<void(SnesConsole*)> setup;  // registers and memory before the call (may be empty)
  // The caller's bytes at kCaller in place of JSR routine; WAI (empty: the JSR).
  std::vector<uint8_t> caller = {};
  // One slice only, whatever ends it (code that never reaches the WAI).
  bool one_slice = false;
  uint16_t s = 0;  // S at the call (0: kEntryS + 2)
};

// One general-purpose DMA channel as the console's DMA journal saw it at the $420B write that
// started it: a store to the channel's registers made after the start, or a start made before
// them, shows here even when the registers end the same.
struct RoadDmaStart {
  int channel;
  bool b_to_a;
  uint8_t bank;
  uint16_t address;
  uint8_t b_reg;
  uint16_t size;
  bool operator==(const RoadDmaStart&) const = default;
};

struct RoadEnd {
  std::vector<uint8_t> ram;
  std::vector<uint16_t> vram, cgram;
  std::vector<uint8_t> oam;
  uint8_t dma[0x80];
  uint16_t a, x, y, s, d;
  uint8_t db, pb;
  uint8_t flags[9];
  uint64_t cycles;
  uint64_t master_clock;
  // The picture-register writes (and $420C) in the order they were made: register << 8 | value.
  std::vector<uint32_t> register_writes;
  // The DMA starts in the order they were made.
  std::vector<RoadDmaStart> dma_starts;
  bool done;  // the caller's WAI was reached
};

// The frame machinery's routines that the game-shaped images but the frame image fill with
// placeholders of their own (the queue flush $80:8535 marking its runs, the IRQ $80:B88F only
// acknowledging, the forced blank $82:8180, the work-RAM fill $82:8232) or with our stand-ins
// ($82:8000, $82:862C, $82:86EB, $82:8782): the entry table's wrappers there would run the
// hand-written routines in their place.
constexpr uint32_t kRoadFramePlaceholders[] = {0x808535, 0x80B88F, 0x828000, 0x828180,
                                               0x828232, 0x82862C, 0x8286EB, 0x828782};
// The generated tree's entry table with those rows' slots empty, so that the interpreter runs the
// image's own code there (dispatch_table_count rows).
const DispatchEntry* road_shape_table();

struct RoadFixture : NativeFixture {
  static constexpr uint16_t kCaller = 0x1F00;  // the calling code, in the work RAM mirror
  static constexpr uint16_t kEntryS = 0x1E7D;  // S inside the routine, after the JSR's push

  // The test cartridge the runs load (a derived fixture may name another in its constructor).
  std::string image = "vortle_shape";
  std::vector<uint8_t> rom;
  SnesConsole* console = nullptr;
  ProgramModule module{};
  std::vector<uint32_t> yields;   // where the deadline made native code yield, per run
  std::vector<uint32_t> resumes;  // every place the interpreter resumed at, per run
  uint64_t end_clock = 0;
  // Every run installs the runtime's sound-synchronisation link over a still host clock
  // (road_sound_link): for rows whose waits the sound unit answers.
  bool sound_link = false;
  // The link in force holds a still host clock for the whole test, sound link or not.
  StillHostClock still_clock;

  void SetUp() override;
  void TearDown() override;
  // Binds the generated tree's entry table as the module "main".
  virtual void bind_tree();
  RoadEnd run(const RoadEntry& e, bool bodies, uint64_t deadline = 0);
};

// Installs the runtime's sound-synchronisation link over a host clock that stands still (run
// does it when the fixture's sound_link is set; a test that makes its console state by hand
// calls it itself).
void road_sound_link();
void road_expect_same(const RoadEnd& want, const RoadEnd& got, const std::string& what);
// How often dispatch found a native function for the 24-bit key since the last runtime reset
// (the dispatch log's recent events).
int road_bodies_entered(uint32_t key);
// The native function dispatch first ran for the 24-bit key since the last runtime reset (its
// own row's slot, or the mirror bank's on a retry), or null.
RecompFunc road_body_run(uint32_t key);

// The work RAM the NMI handler and its upload read, set plain: no mailbox pending or queued (so
// that mailbox 3 never waits), the upload's optional transfers off, the frame loop not behind,
// the register copies at $1903-$190E given distinct values and HDMA ($190F) off.
void road_quiet_nmi_inputs();

// Runs the sound unit's boot program until its ready signature ($AA on port 0, $BB on port 1)
// shows. Over the still host clock, and without the runtime's link (whose native port accesses
// buy the unit time), nothing else moves the unit: every later read of the two ports sees it.
bool road_sound_ready(SnesConsole* console);
// The bytes the echo program leaves on the sound ports $2140-$2143.
constexpr uint8_t kRoadEcho[4] = {0xA1, 0xB2, 0xC3, 0xD4};
// Uploads through the sound unit's boot program, byte by byte over the ports, a small program that stores kRoadEcho on its
// four output ports and sleeps, and runs the unit until the ports show them, so that both sides
// of a comparison read the same values. False when the upload or the settling failed.
bool road_sound_echo(SnesConsole* console);
