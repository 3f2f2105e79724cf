// The rider select screen and the schedule waits on a synthetic image: the ROM tables their
// routines read, with contents chosen by the tests (a five-rider wheel whose resting angles are
// the roster's stops 0, 52, 102, 154 and 204, turned 2 units a frame), and the answering sound
// program for the numbered uploads. Shared by the hand-worked tables and the scenario in both
// native forms.
#pragma once
#include <cstdint>
#include <vector>

#include "native_port_fixture.h"
#include "support/synth_image.h"

namespace select_screen_image {

// Slot s rests at angle kRest[s]; with slot 0 at angle a, slot s is at a + kRest[s].
inline constexpr uint8_t kRest[5] = {0, 52, 102, 154, 204};
// Tiles, turning and front attributes by slot, Stadium flag 0 and 1.
inline constexpr uint8_t kTile[2][5] = {{0x00, 0x06, 0x0C, 0x40, 0x46}, {0x80, 0x86, 0x8C, 0xC0, 0xC6}};
inline constexpr uint8_t kTurnAttr[2][5] = {{0x02, 0x04, 0x06, 0x08, 0x0A}, {0x03, 0x05, 0x07, 0x09, 0x0B}};
inline constexpr uint8_t kFrontAttr[2][5] = {{0x30, 0x30, 0x30, 0x30, 0x30}, {0x20, 0x20, 0x20, 0x20, 0x20}};
// The rider in each slot.
inline constexpr uint8_t kSlotRider[5] = {0, 3, 2, 4, 1};
// The schedule minutes that divide the broadcast.
inline constexpr uint8_t kSchedule[8] = {0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38, 0xFF};
// Resting and raised portrait Y.
inline constexpr uint8_t kPortraitRest = 0x50, kPortraitRaised = 0x40;
// Mode $17's closing minutes by race pair.
inline constexpr uint8_t kMode17End[2] = {0x12, 0x2A};

inline void put_tables(SynthImage& image) {
  image.put(0x808BAA, {0x00, 0x02, 0xFE, 0x00});  // Right +2, Left -2, both 0
  // Front slot from slot 0's angle: the first i with the angle at least entry i, else slot 0.
  image.put(0x808CEC, {230, 180, 128, 78, 26});
  std::vector<uint8_t> order(25);
  for (int f = 0; f < 5; f++)
    for (int s = 0; s < 5; s++) order[5 * f + s] = (uint8_t)(36 * ((s - f + 5) % 5));
  image.put(0x808CF1, order);
  for (int f = 0; f < 2; f++) {
    image.put(f ? 0x808D19 : 0x808D0A, std::vector<uint8_t>(kTile[f], kTile[f] + 5));
    image.put(f ? 0x808D23 : 0x808D14, std::vector<uint8_t>(kTurnAttr[f], kTurnAttr[f] + 5));
    image.put(f ? 0x808D1E : 0x808D0F, std::vector<uint8_t>(kFrontAttr[f], kFrontAttr[f] + 5));
  }
  image.put(0x808D6A, {kPortraitRest, kPortraitRaised});
  image.put(0x808E46, {0x07, 0x08});
  image.put(0x808B21, std::vector<uint8_t>(kSlotRider, kSlotRider + 5));
  image.put(0x808E48, std::vector<uint8_t>(kSchedule, kSchedule + 8));
  image.put(0x808F64, std::vector<uint8_t>(kRest, kRest + 5));
  image.put(0x80B5F6, {kMode17End[0], kMode17End[1]});
  // The wheel's ellipse: slot positions from the angle's quarter (x) and its half (y) off the
  // centre ($68, $50), both to the right and below (sign bytes 1 and 0).
  std::vector<uint8_t> xs(256), ys(256), ysign(256, 1), xsign(256, 0);
  for (int t = 0; t < 256; t++) xs[t] = (uint8_t)t, ys[t] = (uint8_t)t;
  image.put(0x81A327, xs);
  image.put(0x81A427, ys);
  image.put(0x81A527, ysign);
  image.put(0x81A627, xsign);
  // The screen loader's list for the mode: empty (its end word first), palette block 0.
  image.put(0x829323, {0xFF, 0xFF, 0x00, 0x00});
  image.put16(0x81800C, 0);
  image.put8(0x81800E, 0);
  for (unsigned i = 0; i < 7; i++) put_sound_program(image, i, 0x81E000 + 0x100 * i, (uint16_t)(0x0300 + 0x100 * i));
}

}  // namespace select_screen_image
