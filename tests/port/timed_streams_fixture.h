// The harness of the timed runs' course column streamers: the timed_streams_game cartridge (the
// streamers' small pieces as 65816 code at the game's addresses) with a small course the tests
// work by hand: four segments, their attribute lists, the lane rings and the course scripts of
// both modes, all in the image's free space. Mode $09 takes its script through the two-entry
// table at $80:D270/$80:D272 (the Stadium flag, 0 here, picks entry 0), mode $14 through the
// 24-bit table at $81:CAAC/$CAB4/$CABC (entry `segment_index`).
#pragma once
#include <string>
#include <vector>

#include "console/devices/cartridge.h"
#include "race_course_fixture.h"

struct TimedStreamsFixture : RaceCourseFixture {
  using Bytes = std::vector<uint8_t>;
  const char* cart() const override { return "timed_streams_game"; }

  // The segments, in bank $80: 0 the filler (a one-word record at row 14, then a two-word one
  // at rows 13-14), 1 a full column (rows 1-14), 2 three words at rows 12-14, 3 empty.
  static constexpr uint32_t kSeg[4] = {0x809000, 0x809100, 0x809200, 0x809300};
  static constexpr uint32_t kAttr[4] = {0x809400, 0x809440, 0x809480, 0x8094C0};
  static Bytes segment(int id) {
    switch (id) {
      case 0:
        return {0x1C, 0x00, 0x11, 0x01, 0x1A, 0x00, 0x22, 0x02, 0x33, 0x03, 0x00};
      case 1: {
        Bytes b = {0x02, 0x00, 0xFF, 0xFF, 0x34, 0x12};
        for (int k = 2; k < 14; k++) b.insert(b.end(), {(uint8_t)(0x40 + k), (uint8_t)(0x01 + k)});
        b.push_back(0x00);
        return b;
      }
      case 2:
        return {0x18, 0x00, 0x00, 0x20, 0x00, 0x40, 0x00, 0x80, 0x00};
      default:
        return {0x00};
    }
  }
  static Bytes attrs(int id) {
    switch (id) {
      case 0:
        return {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x00, 0x23};
      case 1:
        return {0x31, 0x32, 0x33, 0x34};
      case 2:
        return {0x41, 0x42, 0x43, 0x44};
      default:
        return {};
    }
  }
  // The course scripts: mode $09's at $80:9800 + $80 n, mode $14's entry i at $81:9000 + $80 i.
  static constexpr uint32_t script09(int n) { return 0x809800 + 0x80 * (uint32_t)n; }
  static constexpr uint32_t script14(int i) { return 0x819000 + 0x80 * (uint32_t)i; }

  void put_tables() override {
    for (int l = 0; l < 6; l++) {
      image.put8(0x80F6C0 + l, (uint8_t)(0x09D3 + 64 * l));
      image.put8(0x80F6C6 + l, (uint8_t)((0x09D3 + 64 * l) >> 8));
    }
    for (int id = 0; id < 4; id++) {
      image.put(kSeg[id], segment(id));
      if (!attrs(id).empty()) image.put(kAttr[id], attrs(id));
    }
    // Both modes' ids reach the same four segments (ids above 3 the empty one).
    for (int id = 0; id < 17; id++) {
      const int s = id < 4 ? id : 3;
      for (uint32_t lo : {0x80D2FBu, 0x80E00Du}) {
        if (lo == 0x80D2FB && id > 8) continue;
        const uint32_t hi = lo == 0x80D2FB ? 0x80D304 : 0x80E01E;
        image.put8(lo + id, (uint8_t)kSeg[s]), image.put8(hi + id, (uint8_t)(kSeg[s] >> 8));
      }
      for (uint32_t lo : {0x80D30Du, 0x80E02Fu}) {
        if (lo == 0x80D30D && id > 8) continue;
        const uint32_t hi = lo == 0x80D30D ? 0x80D316 : 0x80E040;
        image.put8(lo + id, (uint8_t)kAttr[s]), image.put8(hi + id, (uint8_t)(kAttr[s] >> 8));
      }
    }
    image.put16(0x81800C, 0);
    for (int i = 0; i < 8; i++) {
      image.put8(0x81CAAC + i, (uint8_t)script14(i));
      image.put8(0x81CAB4 + i, (uint8_t)(script14(i) >> 8));
      image.put8(0x81CABC + i, (uint8_t)(script14(i) >> 16));
    }
    use_script09(0);
    // The distance run's per-object list, as the game gives it (the streamer is entry 16), and
    // entry 16 of the timed run's list.
    const uint16_t objects14[20] = {0xEBD0, 0xC057, 0xF78E, 0xFBF5, 0xEEBB, 0xABCD, 0xC391, 0xF931, 0xCA98, 0xBCF3,
                                    0xECF4, 0xECD8, 0xEF37, 0xBF5C, 0xC0B4, 0xC09F, 0xED1D, 0xF757, 0xF02D, 0xF097};
    for (int k = 0; k < 20; k++) image.put16(0x80DFCF + 2 * k, objects14[k]);
    image.put16(0x80D234 + 2 * 16, 0xDA77);
  }
  // Mode $09's script entry 0 points at script n (in the image before boot, in the cartridge's
  // ROM after it).
  void use_script09(int n) {
    const uint32_t at = script09(n);
    if (!con) {
      image.put8(0x80D270, (uint8_t)at), image.put8(0x80D272, (uint8_t)(at >> 8));
      return;
    }
    con->cart->rom[0x5270] = (uint8_t)at;
    con->cart->rom[0x5272] = (uint8_t)(at >> 8);
  }
  void rom_put(uint32_t addr24, const Bytes& b) {
    for (size_t k = 0; k < b.size(); k++)
      con->cart->rom[((addr24 >> 16) & 0x7F) * 0x8000 + ((addr24 + k) & 0x7FFF)] = b[k];
  }

  // The set-up values a run's streamer starts from: the streamer's state clear, the ring at
  // column $34, the tilemap at $0174, the player at column 9 and the next column 9 (a column is
  // due), an empty queue.
  void run_start(uint16_t vram = 0x0174) {
    memset(g_ram, 0, 0x2000);
    memset(g_ram + 0x10000, 0, 0x100);
    g_ram[0x0276] = 0x34;
    g_ram[0x0277] = (uint8_t)vram, g_ram[0x0278] = (uint8_t)(vram >> 8);
    g_ram[0x0266] = 9, g_ram[0x0279] = 9;
    for (int i = 0; i < 0x180; i++) g_ram[0x09D3 + i] = 0xEE;
    g_ram[0x10000] = 2;
  }
  // One frame of the streamer through the routine table (against its bridge); then, as the
  // frame's vertical blank and the player would, the queue emptied and the player on the next
  // column.
  End stream(uint32_t entry, const std::string& what) {
    const End e = check_native(entry, 0, 0, 0, what);
    return e;
  }
  void next_frame() {
    g_ram[0x10000] = 2, g_ram[0x10001] = 0;
    g_ram[0x0266] = g_ram[0x0279];
  }
};
