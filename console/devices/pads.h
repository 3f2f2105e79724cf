// The two controller ports: the automatic read at the start of vblank into $4218-$421F and the
// serial reads of $4016/$4017 after a latch strobe. Either port may hold a multitap, giving 2, 5
// or 8 seats. The host sets the seats' 12-bit button words (serial order from bit 0: B, Y,
// Select, Start, Up, Down, Left, Right, A, X, L, R) every frame.
#pragma once
#include <cstdint>

struct SnesConsole;
struct StateStream;

struct InputPorts {
  uint16_t seat_word[8];
  uint8_t present[8];   // 1 for each seat below the seat count
  uint8_t multitap[2];  // on port 1, on port 2
  uint8_t io_line[2];   // WRIO bit 6 (port 1), bit 7 (port 2)
  uint16_t latched[8];
  uint8_t counter[4];  // port 1 line 1, port 1 line 2, port 2 line 1, port 2 line 2
  uint16_t joy[4];     // JOY1-JOY4
  uint8_t joy_valid;
};
extern InputPorts g_input;

constexpr uint32_t kInputRecordSize = 58;

// The seat a data line (port 0/1, line 0/1) serves, or -1 when the line has none.
int input_line_seat(int port, int line);
void input_set_pad(int seat, uint16_t word);
void input_set_multitap(int port, bool on);
bool input_multitap_enabled(int port);
int input_seat_count();
void input_set_iobits(uint8_t value);
uint8_t input_rdio();
void input_latch_write(SnesConsole* console, uint8_t value);
uint8_t input_serial_read(SnesConsole* console, int port);
void input_auto_read(SnesConsole* console);
uint8_t input_auto_register(SnesConsole* console, uint16_t addr);
void input_reset();
// The 58-byte record; a read applies only when the transfer succeeded and the flags are 0 or 1.
void input_state(StateStream* s);
