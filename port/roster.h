// The roster: the game's five riders and, with game.tasso on, a sixth (Tasso) whose graphics and
// sound come from the companion data set s3.sfc. The game reads its rider data straight from ROM
// tables that have no row for a sixth rider, so the port keeps one record per rider and the
// hand-written routines ask the queries below where the game reads those tables. The image grows
// to 4 MiB so that Tasso's graphics ($A0:8000) and sound set ($A1:8000) have room. The select
// screen's wheel, laid out for five riders, gets six positions through the wheel queries.
#pragma once
#include <cstdint>

struct RiderRecord {
  char name[8];
  uint8_t table_bytes[2][4];        // $82:88C8 + 4 x slot, $82:88DC + 4 x slot
  uint16_t table_words[2][4];       // $82:88F0 + 8 x slot, $82:8918 + 8 x slot
  uint32_t table_pointers[4][5];    // bank $82 and the words at $82:8A08/8A3A/8A6C/8A9E + 10 x slot
  uint32_t data_address;            // $80:A5E3 + 15 x slot
  uint8_t table_bytes8[8];          // $81:C158 + 8 x slot
  uint8_t attr_rows[4][8];          // $80:C8E9 + 40 x row + 8 x slot
};

constexpr int kRosterMax = 6;
constexpr uint32_t kRosterImageSize = 4194304;

// From the init hook: grows the image, builds the records and adds Tasso when asked (once per run).
void port_roster_expand();
void port_rider_record_build(int slot);
const RiderRecord* port_rider_record(int slot);

// One block of a sound-unit upload list.
struct UploadBlock {
  uint16_t address;  // sound-RAM address
  uint16_t length;
  uint32_t data;     // 24-bit address of the block's data
};
// Reads the blocks of the upload list at LIST (24-bit, LoROM) in DATA; stops at a length of 0, at
// MAX blocks, at a header byte past the data, or at a block whose data reaches past it.
int port_upload_blocks_scan(const uint8_t* data, uint32_t size, uint32_t list, UploadBlock* out, int max);
// Tasso's sound set: the game image's own upload blocks from $9D:8000, his sample taken from the
// companion set's $5F00 block, the sample's bounds and the end block. Bytes written, 0 on failure.
uint32_t port_tasso_sound_set(const uint8_t* companion, uint32_t size, uint8_t* out, uint32_t out_size);

// Roster queries.
int port_rider_count();
int port_roster_is_expanded();
int port_rider_character(int slot);
void port_set_extra_rider_choice(int slot);
uint32_t port_rider_sound_bank(int slot);
uint8_t port_rider_byte(int character, int row, int index);
uint16_t port_rider_word(int character, int row, int index);
uint32_t port_rider_pointer(int a, int b, int character, int entry);
uint8_t port_rider_byte8(int character, int index);
uint32_t port_rider_data_address(int unused, int character, uint16_t address);
uint8_t port_rider_attr_byte(int a, int b, int character, int race_slot);

// Select-screen wheel.
int port_select_slot_rider(int slot);
int port_roster_wheel_angle(int slot);
int port_roster_wheel_stop(int angle);
int port_roster_wheel_slot(int angle);
int port_roster_wheel_row(int flag, int slot);
void port_roster_wheel_params(int flag, int slot, int* p1, int* p2, int* p3);
int port_roster_wheel_order(int p, int slot);

// The image offset of a 24-bit address under the LoROM rule with the $3F bank mask, modulo SIZE:
// how the roster's reads reach the grown banks.
uint32_t port_rom_offset(uint32_t addr24, uint32_t size);

// Every rider races: 1 when game.allriders is on and the roster is set up.
int port_all_riders_active();
// The roster slot that rides in race slot SLOT in place of a Shelk rider, or -1.
int port_race_slot_rider(int slot);

// Tests only: forget the roster; FAIL_ALLOCATION makes the image growth's allocation fail.
void port_roster_reset_for_tests(bool fail_allocation = false);
