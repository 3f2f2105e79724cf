// Two optional logs of memory writes, for comparing native code with the interpreter or with
// another run. The address write log records every write into a 16-bit address window (native
// bus writes and the console bus's work-RAM hook) and can stop the program at a chosen write;
// the per-call write log records every write made during the first few calls of native
// functions whose names begin with a prefix. Both stay off unless their switches are set.
#pragma once
#include <cstdint>

void wlog_addr_init();
// Non-zero while either log may want the native bus's writes (also before the address log has
// read its switches): the bus's only test on its write path.
extern uint8_t wlog_bus_armed;
// A native bus write of `width` bytes for both logs (the bus calls it while wlog_bus_armed).
void wlog_bus_write(uint8_t bank, uint16_t addr, uint16_t value, int width);
void wlog_addr(uint8_t bank, uint16_t addr, uint16_t value, int width, const char* via);
// The console bus's work-RAM write hook: bank $7E below offset $10000, $7F above, width 1.
void wlog_addr_hook(uint32_t offset, uint8_t value, const char* tag);
// The g_ram offset of an address, or -1.
long wlog_ram_offset(uint8_t bank, uint16_t addr);

void wlog_open();
int wlog_calls_left();
void wlog_call_begin(const char* name);
void wlog_call_line(uint8_t bank, uint16_t addr, uint16_t value, int width);
void wlog_call_end();
// True while a per-call log is being written (the bus asks before calling wlog_call_line).
bool wlog_call_logging();
// The name prefix of functions whose calls are logged.
const char* wlog_func_prefix();

// Tests: forget the switches and close the files.
void wlog_reset_for_tests();
