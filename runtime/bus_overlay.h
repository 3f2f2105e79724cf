// A test's fixed answers for single I/O registers ($2000-$5FFF of banks $00-$3F/$80-$BF) that
// this console model leaves to open bus (the satellite receiver's) or answers with the moment's
// value (the H/V counters): the byte it gives for an address (-1: not held) is what the
// interpreter's and the native bus read there; the register's own read does not happen. Play
// installs none (null removes it).
#pragma once
#include <cstdint>

using BusReadOverlay = int (*)(uint16_t addr);
void bus_install_read_overlay(BusReadOverlay overlay);

// A test's view of the byte writes to those registers, in order, before the register takes them.
using BusWriteObserver = void (*)(uint16_t addr, uint8_t value);
void bus_install_write_observer(BusWriteObserver observer);
