// The records test device: 12 KiB of memory on $5000-$5FFF of banks $10, $11 and $12 (and their
// FastROM twins $90-$92), the save area the game keeps its records in, for tests that run an
// image without the title's board (whose cartridge maps the records window there in play). A
// test installs it on the bus's I/O window for its run, so that the interpreter and the
// hand-written routines read and write the same bytes; it comes before the cartridge's window.
// Other banks of the window still read the open-bus byte.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/bus.h"

struct RecordsTestDevice {
  uint8_t bytes[3 * 4096];
  BusWindowDevice device{read, write, this};

  RecordsTestDevice() {
    std::memset(bytes, 0, sizeof bytes);
    bus_install_window_device(&device);
  }
  ~RecordsTestDevice() { bus_install_window_device(nullptr); }
  RecordsTestDevice(const RecordsTestDevice&) = delete;
  RecordsTestDevice& operator=(const RecordsTestDevice&) = delete;

  // The byte at bank:address, e.g. at(0x11572C); null outside the device.
  static int offset(uint8_t bank, uint16_t addr) {
    const uint8_t b = bank & 0x7F;
    if (b < 0x10 || b > 0x12 || addr < 0x5000 || addr > 0x5FFF) return -1;
    return (b - 0x10) * 4096 + (addr - 0x5000);
  }
  uint8_t& at(uint32_t addr24) { return bytes[offset((uint8_t)(addr24 >> 16), (uint16_t)addr24)]; }

 private:
  static uint8_t read(void* ctx, uint8_t bank, uint16_t addr, uint8_t open_bus) {
    const int off = offset(bank, addr);
    return off < 0 ? open_bus : static_cast<RecordsTestDevice*>(ctx)->bytes[off];
  }
  static void write(void* ctx, uint8_t bank, uint16_t addr, uint8_t value) {
    const int off = offset(bank, addr);
    if (off >= 0) static_cast<RecordsTestDevice*>(ctx)->bytes[off] = value;
  }
};
