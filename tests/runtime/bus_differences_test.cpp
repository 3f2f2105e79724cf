// The deliberate differences between the native bus (generated code, hand-written routines) and
// the console bus (interpreter, DMA, frame driver). Each row is behaviour the system relies on:
// a change that makes the two buses agree on any of these is a regression, not a fix.
#include <functional>
#include <string>

#include "bus_fixture.h"

namespace {

// One deliberate divergence: setup primes shared state, then the native and console functions each
// make one access and return a value, which is checked against that side's own expected result.
struct Difference {
  const char* what;
  std::function<void(BusFixture&)> setup;
  std::function<unsigned(BusFixture&)> native;
  std::function<unsigned(BusFixture&)> console;
  unsigned native_result;
  unsigned console_result;
};

}  // namespace

struct BusDifferences : BusFixture {};

TEST_F(BusDifferences, Table) {
  // Expected values follow from the LoROM board built below: the $00:FFFF row's native high byte
  // is image offset $8000, i.e. pattern_at(0x8000), while the console side reads work RAM byte 0,
  // which its setup seeds to $EE.
  const Difference rows[] = {
      {"LoROM $00:6000-$7FFF: native reads the open-bus byte, the console bus the cartridge (0)",
       [](BusFixture& f) { f.st.open_bus = 0xA7; },
       [](BusFixture& f) { return (unsigned)bus_read8(&f.st, 0x00, 0x6000); },
       [](BusFixture& f) { return (unsigned)snes_read(f.c, 0x006000); }, 0xA7, 0x00},
      {"Unmapped I/O ($4400): native open bus, console bus 0",
       [](BusFixture& f) { f.st.open_bus = 0x5C; },
       [](BusFixture& f) { return (unsigned)bus_read8(&f.st, 0x00, 0x4400); },
       [](BusFixture& f) { return (unsigned)snes_read(f.c, 0x004400); }, 0x5C, 0x00},
      {"MSU-1 window $2000 without the device: native open bus, console bus 0",
       [](BusFixture& f) { f.st.open_bus = 0x61; },
       [](BusFixture& f) { return (unsigned)bus_read8(&f.st, 0x00, 0x2002); },
       [](BusFixture& f) { return (unsigned)snes_read(f.c, 0x002002); }, 0x61, 0x00},
      {"$2137: native reads the open-bus byte, the console bus the picture processor's answer (0)",
       [](BusFixture& f) { f.st.open_bus = 0x42; },
       [](BusFixture& f) { return (unsigned)bus_read8(&f.st, 0x00, 0x2137); },
       [](BusFixture& f) { return (unsigned)snes_read(f.c, 0x002137); }, 0x42, 0x00},
      {"Word at $00:FFFF: native takes the high byte from the next ROM byte ($01:8000); the console "
       "bus is byte-wide, and the interpreter's next byte wraps to $00:0000 (work RAM)",
       [](BusFixture& f) { g_ram[0] = 0xEE; },
       [](BusFixture& f) { return (unsigned)bus_read16(&f.st, 0x00, 0xFFFF) >> 8; },
       [](BusFixture& f) { return (unsigned)snes_read(f.c, 0x000000); }, pattern_at(0x8000), 0xEE},
      {"$4212 polled by native code moves the line position by 64; through the console bus it does not",
       [](BusFixture&) {},
       [](BusFixture& f) { bus_read8(&f.st, 0x00, 0x4212); return (unsigned)f.c->position; },
       [](BusFixture& f) { snes_read(f.c, 0x004212); return (unsigned)f.c->position; }, 64, 0},
      {"$420D (MEMSEL): a native write switches FastROM timing; a console-bus write does not",
       [](BusFixture&) { fastrom_enabled = 0; },
       [](BusFixture& f) { bus_write8(&f.st, 0x00, 0x420D, 1); unsigned r = access_cycles(0x808000); fastrom_enabled = 0; return r; },
       [](BusFixture& f) { snes_write(f.c, 0x00420D, 1); return (unsigned)access_cycles(0x808000); }, 6, 8},
  };
  // Each side runs on a fresh console and board.
  auto fresh = [this](const Difference& d) {
    // TearDown comes before SetUp: the old console is detached and destroyed first. SetUp then
    // resets globals, work RAM and FastROM and creates a new console. Effects of the native side,
    // such as a moved line position or FastROM switched on, therefore never reach the console
    // side.
    TearDown();
    SetUp();
    // A 1 MiB LoROM board without SRAM, so $00:6000 is the open-bus window on the native bus and
    // $01:8000 holds image offset $8000.
    board(kCartLoRom, 1 << 20, 0);
    // Setup runs after SetUp's memset of work RAM and after the board load, so a seeded value such
    // as g_ram[0] = $EE survives.
    d.setup(*this);
  };
  for (const Difference& d : rows) {
    fresh(d);
    unsigned native = d.native(*this);
    fresh(d);
    unsigned console = d.console(*this);
    EXPECT_EQ(native, d.native_result) << d.what;
    EXPECT_EQ(console, d.console_result) << d.what;
    // Besides matching the table, the two sides must differ, so a row whose expected pair
    // coincides still fails.
    EXPECT_NE(native, console) << d.what;
  }
}
