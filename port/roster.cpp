/*
 * Keeps one record per rider slot, read from fixed tables of the game image, and answers the
 * queries that the game's rider-table reads are routed to. port_roster_expand runs first. It grows
 * the image, builds slots 0 to 4 and, with the setting on, adds slot 5 as an edited copy of slot
 * 1, writing its graphics and sound set into the grown banks. g_rider_count and g_set_up then
 * steer every query. Added slots answer from their record, while the others read the same tables
 * over the bus. Wheel queries switch to built-in six-position tables once the count exceeds five.
 */
#include "port/roster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl_adapter.h"
#include "port/data_files.h"
#include "port/game_hooks.h"
#include "port/native/native_layer.h"
#include "port/settings.h"
#include "runtime/cpu_state.h"
#include "runtime/startup.h"

namespace {

// Work-RAM addresses used directly as g_ram indices; kWheelAngle is instead a 16-bit address that
// data_bank joins with the DB register.
constexpr uint32_t kExtraRiderChoice = 0x15FE;  // $7E:15FE
constexpr uint32_t kPlayerRider = 0x154F;       // $7E:154F
constexpr uint32_t kRandomBit = 0x1E91;         // $7E:1E91
constexpr uint16_t kWheelAngle = 0x1554;        // of the data bank

constexpr uint32_t kTassoGraphics = 0x100000, kTassoSound = 0x108000;
constexpr uint32_t kCompanionGraphics = 0xD0000, kCompanionSound = 0xE8000;
constexpr uint32_t kSoundScratch = 32768;
// Bounds on the companion set's $5F00 upload block: it must hold at least kSampleMin bytes,
// kSampleSkip of them are passed over, and the next kSampleLength bytes become the sample.
constexpr uint32_t kSampleMin = 18522, kSampleSkip = 12141, kSampleLength = 6381;

const char* const kNames[kRosterMax] = {"Renzo", "Drako", "Mushlet", "Garlo", "Zinna", "Tasso"};
// Slot 5 plays as character 1, so resolve hands it the requests for character 1 while it is the
// chosen extra rider.
const int kCharacter[kRosterMax] = {0, 1, 2, 3, 4, 1};

// The wheel table: rider, three select-screen parameters, row number.
const uint8_t kWheel[6][5] = {{0, 64, 0, 32, 0}, {3, 166, 0, 38, 1}, {2, 160, 0, 36, 2},
                              {1, 70, 0, 34, 3}, {4, 0, 1, 42, 4},   {5, 96, 1, 44, 5}};
// kWheelOrder swaps the rows of slots 3 and 4; kSlotAngle holds the position angle of each slot,
// e.g. slot 3 sits at position 4, angle 170.
const int kWheelOrder[6] = {0, 1, 2, 4, 3, 5};        // slot to row
const int kPositionAngle[6] = {0, 42, 86, 128, 170, 214};
const int kSlotAngle[6] = {0, 42, 86, 170, 128, 214};  // slots 0, 1, 2, 4, 3, 5 take positions 0 to 5
const int kFiveStops[5] = {0, 52, 102, 154, 204};

int g_rider_count = 5;
bool g_set_up = false;
bool g_fail_allocation = false;
int g_all_riders = -1;
RiderRecord g_records[kRosterMax];
uint8_t g_sound_scratch[kSoundScratch];

// LoROM with the $3F bank mask, modulo SIZE.
uint32_t lorom(uint32_t addr24, uint32_t size) {
  // Bank bits 0 to 5 times $8000 plus the low 15 bits, so banks from $80 mirror those from $00:
  // $82:88C8 gives $108C8, and $A0:8000 gives $100000 (kTassoGraphics).
  return (((addr24 >> 16) & 0x3F) * 0x8000 + (addr24 & 0x7FFF)) % size;
}
uint8_t image8(const uint8_t* image, uint32_t size, uint32_t addr24) { return image[lorom(addr24, size)]; }
uint16_t image16(const uint8_t* image, uint32_t size, uint32_t addr24) {
  return (uint16_t)(image8(image, size, addr24) | image8(image, size, addr24 + 1) << 8);
}

uint8_t bus8(uint32_t addr24) { return native_read8(addr24); }
uint16_t bus16(uint32_t addr24) { return (uint16_t)(native_read8(addr24) | native_read8(addr24 + 1) << 8); }
uint32_t data_bank(uint16_t addr) { return (uint32_t)NativeRegs.DB << 16 | addr; }

// Only slots from 5 up to the count are added riders; with five riders none is.
bool added(int slot) { return slot >= 5 && slot < g_rider_count; }

// The asked character becomes the chosen added rider who plays as it.
int resolve(int character) {
  // Choice 5 with character 1 gives slot 5; character 2, or a choice below 5, gives the character
  // itself.
  int choice = g_ram[kExtraRiderChoice];
  if (added(choice) && kCharacter[choice] == character) return choice;
  return character;
}

int circle_distance(int x) {
  x &= 0xFF;
  // Distance from 0 on a 256-step circle: 250 gives 6, and 170 gives 86.
  return x < 128 ? x : 256 - x;
}

// The next byte of an upload list: addresses step byte by byte and go on at $8000 of the next
// bank after $FFFF.
uint32_t list_step(uint32_t addr24) {
  uint32_t next = (addr24 + 1) & 0xFFFFFF;
  // $9D:FFFF steps to $9E:0000, which becomes $9E:8000; the 24-bit mask wraps past $FF:FFFF.
  if ((next & 0xFFFF) == 0) next |= 0x8000;
  return next;
}

struct Out {
  uint8_t* p;
  uint32_t size, n;
  bool put(uint8_t v) {
    // Refuses once N reaches SIZE; a put16 that fails on its high byte leaves the low byte
    // written.
    if (n >= size) return false;
    p[n++] = v;
    return true;
  }
  bool put16(uint16_t v) { return put((uint8_t)v) && put((uint8_t)(v >> 8)); }
};

// Copies a block's data (LENGTH bytes from the 24-bit address FROM of DATA) into OUT.
bool put_block_data(Out& out, const uint8_t* data, uint32_t size, uint32_t from, uint32_t length) {
  // The source walks by list_step, so data crossing a bank end continues at $8000 of the next
  // bank, as the list does.
  for (uint32_t i = 0; i < length; ++i, from = list_step(from))
    if (!out.put(data[lorom(from, size)])) return false;
  return true;
}

}  // namespace

void port_rider_record_build(int slot) {
  uint32_t size = 0;
  const uint8_t* image = port_game_image(&size);
  if (!image || slot < 0 || slot >= kRosterMax) return;
  RiderRecord& r = g_records[slot];
  // Zeroed first, so unread fields stay 0; snprintf truncates the name to seven characters plus
  // its NUL.
  memset(&r, 0, sizeof r);
  snprintf(r.name, sizeof r.name, "%s", kNames[slot]);
  for (int row = 0; row < 2; ++row)
    for (int e = 0; e < 4; ++e) {
      // Row 1 reads the second table; slot 2, row 0, entry 1 reads $82:88C8 + 9.
      r.table_bytes[row][e] = image8(image, size, (row ? 0x8288DC : 0x8288C8) + 4 * slot + e);
      r.table_words[row][e] = image16(image, size, (row ? 0x828918 : 0x8288F0) + 8 * slot + 2 * e);
    }
  static const uint32_t kPointerRows[4] = {0x828A08, 0x828A3A, 0x828A6C, 0x828A9E};
  for (int row = 0; row < 4; ++row)
    for (int e = 0; e < 5; ++e)
      r.table_pointers[row][e] = 0x820000 | image16(image, size, kPointerRows[row] + 10 * slot + 2 * e);
  r.data_address = 0x80A5E3 + 15 * slot;
  for (int e = 0; e < 8; ++e) r.table_bytes8[e] = image8(image, size, 0x81C158 + 8 * slot + e);
  for (int row = 0; row < 4; ++row)
    for (int e = 0; e < 8; ++e) r.attr_rows[row][e] = image8(image, size, 0x80C8E9 + 40 * row + 8 * slot + e);
}

const RiderRecord* port_rider_record(int slot) {
  return slot >= 0 && slot < kRosterMax ? &g_records[slot] : nullptr;
}

int port_upload_blocks_scan(const uint8_t* data, uint32_t size, uint32_t list, UploadBlock* out, int max) {
  int n = 0;
  // AT, kept to 24 bits, is the address reported for each block's data; it advances by list_step
  // in step with OFF.
  uint32_t at = list & 0xFFFFFF;
  // The walk in file offsets: linear under LoROM, byte after byte.
  uint32_t off = lorom(at, 0xFFFFFFFF);
  while (n < max) {
    // Stops when the 4-byte header's last byte would lie at or past SIZE.
    if (off + 3 >= size) break;
    uint16_t length = (uint16_t)(data[off] | data[off + 1] << 8);
    uint16_t address = (uint16_t)(data[off + 2] | data[off + 3] << 8);
    if (length == 0) break;
    // The block's data must lie inside the data as well: nothing past the end is read.
    if (off + 4 + length > size) break;
    for (int k = 0; k < 4; ++k) at = list_step(at);
    // AT has passed the header, so it names the block's first data byte.
    out[n++] = {address, length, at};
    for (uint32_t k = 0; k < length; ++k) at = list_step(at);
    off += 4 + length;
  }
  return n;
}

uint32_t port_tasso_sound_set(const uint8_t* companion, uint32_t size, uint8_t* buffer, uint32_t out_size) {
  Out out{buffer, out_size, 0};
  uint32_t image_size = 0;
  const uint8_t* image = port_game_image(&image_size);
  UploadBlock blocks[32];
  if (image) {
    // The game's own list is copied first, as header and data; any block that does not fit fails
    // the whole set with 0.
    int n = port_upload_blocks_scan(image, image_size, 0x9D8000, blocks, 32);
    for (int i = 0; i < n; ++i)
      if (!out.put16(blocks[i].length) || !out.put16(blocks[i].address) ||
          !put_block_data(out, image, image_size, blocks[i].data, blocks[i].length))
        return 0;
  }
  int n = port_upload_blocks_scan(companion, size, 0x9E8000, blocks, 32);
  const UploadBlock* sample = nullptr;
  for (int i = 0; i < n; ++i)
    if (blocks[i].address == 0x5F00 && blocks[i].length >= kSampleMin) sample = &blocks[i];
  // The 16 bytes cover the sample's header (4), the block at $5C30 with its header (8) and the
  // closing header (4), so none of the puts below can fail.
  if (!sample || out.size - out.n < kSampleLength + 16) return 0;
  uint32_t from = sample->data;
  for (uint32_t k = 0; k < kSampleSkip; ++k) from = list_step(from);
  out.put16((uint16_t)kSampleLength);
  out.put16(0xC400);
  put_block_data(out, companion, size, from, kSampleLength);
  out.put16(4);
  out.put16(0x5C30);
  out.put16(0xC400);
  out.put16(0xDCED);
  // A zero length ends the list, as port_upload_blocks_scan reads it.
  out.put16(0);
  out.put16(0x0800);
  return out.n;
}

void port_roster_expand() {
  uint32_t size = 0;
  uint8_t* image = port_game_image(&size);
  // Once per run; a console created again later in the run brings a fresh image, which grows
  // again so that Tasso's banks are there for the records already made.
  if (!image || (g_set_up && size >= kRosterImageSize)) return;
  if (size < kRosterImageSize) {
    uint8_t* grown = g_fail_allocation ? nullptr : (uint8_t*)malloc(kRosterImageSize);
    if (!grown) {
      fprintf(stderr, "[roster] no memory to grow the game image to 4 MiB\n");
      return;
    }
    // The old image is repeated to fill the new size: a 1.5 MiB image lands at 0 and at 1.5 MiB,
    // then its first 1 MiB lands at 3 MiB.
    for (uint32_t at = 0; at < kRosterImageSize; at += size)
      memcpy(grown + at, image, at + size <= kRosterImageSize ? size : kRosterImageSize - at);
    // On success the buffer is not freed here, and the image pointer is fetched again.
    if (!runtime_replace_rom(grown, kRosterImageSize)) {
      free(grown);
      fprintf(stderr, "[roster] the cartridge keeps its image: the roster stays at five\n");
      return;
    }
    image = port_game_image(&size);
  }
  // The count returns to five so that a rerun without Tasso drops slot 5 from every query.
  for (int slot = 0; slot < 5; ++slot) port_rider_record_build(slot);
  g_rider_count = 5;

  if (port_settings_int("VORTLE_TASSO", "game.tasso", 1) != 0) {
    uint8_t* companion = port_data_set_load("s3.sfc");
    if (!companion) {
      SDL_Log("[roster] data/s3.sfc not found: Tasso is not available");
    } else {
      const uint32_t csize = (uint32_t)kBuiltinRomSize;
      // 1064960 is kTassoGraphics plus the 16384 bytes copied.
      if (size >= 1064960) memcpy(image + kTassoGraphics, companion + kCompanionGraphics, 16384);
      uint32_t n = port_tasso_sound_set(companion, csize, g_sound_scratch, kSoundScratch);
      // A built set is used when it fits. When building fails, the companion's 12288 raw bytes go
      // in instead, 1093632 being kTassoSound plus that length.
      if (n > 0 && kTassoSound + n <= size)
        memcpy(image + kTassoSound, g_sound_scratch, n);
      else if (n == 0 && size >= 1093632)
        memcpy(image + kTassoSound, companion + kCompanionSound, 12288);
      SDL_Log("[roster] Tasso sound set: %u bytes", n);
      free(companion);

      // T is an edited copy of slot 1, and D reads the untouched original.
      RiderRecord t = g_records[1];
      const RiderRecord& d = g_records[1];
      snprintf(t.name, sizeof t.name, "%s", kNames[5]);
      for (int row = 0; row < 2; ++row) {
        t.table_bytes[row][3] = d.table_bytes[row][0];
        t.table_bytes[row][0] = 0xA0;
        t.table_words[row][3] = d.table_words[row][0];
        t.table_words[row][0] = 0x8000;
      }
      for (int row = 0; row < 4; ++row) {
        // Rows 0 and 2 take slot 1's row 2; rows 1 and 3 take its row 3.
        int from = (row & 1) ? 3 : 2;
        t.table_pointers[row][0] = 0x828AF0;
        t.table_pointers[row][3] = d.table_pointers[from][0];
        t.attr_rows[row][0] = 0x38;
        t.attr_rows[row][3] = d.attr_rows[from][0];
      }
      t.data_address = 0x80A5A7;
      g_records[5] = t;
      g_rider_count = 6;
      SDL_Log("[roster] Tasso added (character 5)");
    }
  }
  g_set_up = true;
}

int port_rider_count() { return g_rider_count; }
int port_roster_is_expanded() { return g_rider_count > 5; }

int port_rider_character(int slot) {
  // Outside the roster, the slot's low byte is answered as the character.
  return slot >= 0 && slot < g_rider_count ? kCharacter[slot] : (slot & 0xFF);
}

// Slots below 5 are stored as 0, which added never accepts.
void port_set_extra_rider_choice(int slot) { g_ram[kExtraRiderChoice] = (uint8_t)(slot >= 5 ? slot : 0); }

// $A1:8000 is kTassoSound under lorom.
uint32_t port_rider_sound_bank(int slot) { return slot == 5 && g_rider_count > 5 ? 0xA18000 : 0; }

uint8_t port_rider_byte(int character, int row, int index) {
  int c = resolve(character);
  if (added(c)) return g_records[c].table_bytes[row ? 1 : 0][index & 3];
  // The offset wraps at 8 bits; character 2 with index 1 reads offset 9.
  return bus8((row ? 0x8288DC : 0x8288C8) + ((index + 4 * c) & 0xFF));
}

uint16_t port_rider_word(int character, int row, int index) {
  int c = resolve(character);
  // INDEX is a byte offset, so index 6 is word 3.
  if (added(c)) return g_records[c].table_words[row ? 1 : 0][(index / 2) & 3];
  return bus16((row ? 0x828918 : 0x8288F0) + ((index + 8 * c) & 0xFF));
}

uint32_t port_rider_pointer(int a, int b, int character, int entry) {
  int c = resolve(character);
  // Row 2a + b; on the bus the rows are 50 bytes apart, with 10 bytes per character and ENTRY
  // counting words.
  if (added(c)) return g_records[c].table_pointers[2 * (a ? 1 : 0) + (b ? 1 : 0)][entry % 5];
  return 0x820000 | bus16(0x828A08 + 2 * entry + ((100 * a + 50 * b + 10 * c) & 0xFF));
}

uint8_t port_rider_byte8(int character, int index) {
  int c = resolve(character);
  if (added(c)) return g_records[c].table_bytes8[index & 7];
  return bus8(0x81C158 + ((index + 8 * c) & 0xFF));
}

uint32_t port_rider_data_address(int, int character, uint16_t address) {
  int c = resolve(character);
  if (added(c)) return g_records[c].data_address;
  return 0x800000 | address;
}

uint8_t port_rider_attr_byte(int a, int b, int character, int race_slot) {
  int row = 2 * (a == 1) + (b == 1);
  int r = port_race_slot_rider(race_slot & 7);
  // A race slot filled by the all-riders rule answers that rider's entry 0, whatever character is
  // asked.
  if (r >= 0) return g_records[r].attr_rows[row][0];
  int c = resolve(character);
  if (added(c)) return g_records[c].attr_rows[row][race_slot & 7];
  // With a 1, b 0, character 3 and race slot 2, this reads $C8E9 + 106 = $C953 in the data bank.
  return bus8(data_bank((uint16_t)(0xC8E9 + ((race_slot + 80 * (a == 1) + 40 * (b == 1) + 8 * c) & 0xFF))));
}

int port_select_slot_rider(int slot) {
  // Negative slots wrap: slot -1 reads row 5, rider 5, and slot 3 reads row 4, rider 4.
  if (g_rider_count > 5) return kWheel[kWheelOrder[((slot % 6) + 6) % 6]][0];
  return bus8(0x808B21 + slot);
}

int port_roster_wheel_angle(int slot) {
  if (g_rider_count > 5) return slot >= 0 && slot < 6 ? kSlotAngle[slot] : 0;
  return bus8(0x808F64 + slot);
}

int port_roster_wheel_stop(int angle) {
  if (g_rider_count > 5) {
    for (int a : kPositionAngle)
      if (angle == a) return 1;
    return 0;
  }
  for (int a : kFiveStops)
    if (angle == a) return 1;
  return 0;
}

// Picks the position whose angle cancels ANGLE best, the lower index winning ties; angle 86 gives
// position 4 (170 + 86 = 256).
int port_roster_wheel_slot(int angle) {
  if (g_rider_count > 5) {
    int best = 0;
    for (int k = 1; k < 6; ++k)
      if (circle_distance(kPositionAngle[k] + angle) < circle_distance(kPositionAngle[best] + angle)) best = k;
    return best;
  }
  for (int i = 0; i < 5; ++i)
    if (angle >= bus8(data_bank((uint16_t)(0x8CEC + i)))) return i;
  return 0;
}

int port_roster_wheel_row(int flag, int slot) {
  // Column 4 equals the row number, so this answers slot % 6.
  if (g_rider_count > 5) return kWheel[slot % 6][4];
  if (slot == 3) return bus8(flag ? 0x808E47 : 0x808E46);
  return slot;
}

void port_roster_wheel_params(int flag, int slot, int* p1, int* p2, int* p3) {
  if (g_rider_count > 5) {
    const uint8_t* row = kWheel[slot % 6];
    *p1 = row[1];
    *p2 = row[2];
    *p3 = row[3];
    return;
  }
  *p1 = bus8((flag ? 0x808D19 : 0x808D0A) + slot);
  *p2 = bus8((flag ? 0x808D23 : 0x808D14) + slot);
  *p3 = bus8((flag ? 0x808D1E : 0x808D0F) + slot);
}

int port_roster_wheel_order(int p, int slot) {
  if (g_rider_count > 5) {
    int wheel = bus8(data_bank(kWheelAngle));
    int mine = circle_distance(kSlotAngle[slot % 6] + wheel);
    int nearer = 0;
    for (int k = 0; k < 6; ++k) {
      int d = circle_distance(kSlotAngle[k] + wheel);
      // At wheel angle 0, slot 5 (distance 42) has slots 0 and 1 (also 42) ahead of it, so it
      // answers 72.
      if (d < mine || (d == mine && k < slot % 6)) ++nearer;
    }
    return 36 * nearer;
  }
  return bus8(data_bank((uint16_t)(0x8CF1 + ((5 * p + slot) & 0xFF))));
}

uint32_t port_rom_offset(uint32_t addr24, uint32_t size) { return lorom(addr24, size); }

int port_all_riders_active() {
  // Read once per run; VORTLE_ALL_RIDERS overrides game.allriders, which is on by default.
  if (g_all_riders < 0) g_all_riders = port_settings_int("VORTLE_ALL_RIDERS", "game.allriders", 1) != 0;
  return g_all_riders && g_set_up;
}

int port_race_slot_rider(int slot) {
  if (slot < 4 || !port_all_riders_active()) return -1;
  int row = g_ram[kRandomBit] ? 1 : 0;
  int player = g_ram[kPlayerRider];
  bool marked[kRosterMax] = {};
  // Marks, for each of the player's four entries, the first slot whose entry 0 in that row has the
  // same byte and word.
  for (int i = 0; i < 4; ++i) {
    uint8_t b = port_rider_byte(player, row, i);
    // The word query takes a byte offset, hence 2 x i.
    uint16_t w = port_rider_word(player, row, 2 * i);
    for (int r = 0; r < g_rider_count; ++r) {
      if (g_records[r].table_bytes[row][0] == b && g_records[r].table_words[row][0] == w) {
        marked[r] = true;
        break;
      }
    }
  }
  int want = slot - 4;
  for (int r = 0; r < g_rider_count; ++r) {
    if (marked[r]) continue;
    // With slots 0, 2, 3 and 4 marked out of six, race slot 4 gets rider 1, slot 5 gets rider 5,
    // and slot 6 gets -1.
    if (want-- == 0) return r;
  }
  return -1;
}

void port_roster_reset_for_tests(bool fail_allocation) {
  g_rider_count = 5;
  g_set_up = false;
  g_fail_allocation = fail_allocation;
  g_all_riders = -1;
  memset(g_records, 0, sizeof g_records);
}
