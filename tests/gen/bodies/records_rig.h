// What the record area's tests share: the fixture on the records image with the area backed by
// the records test device, and a comparison that also holds the area each side leaves.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "service_rig.h"
#include "support/records_device.h"

struct Records : RoadFixture {
  RecordsTestDevice area;
  Records() { image = "vortle_records"; }

  // The image's header title at $00:FFC0-$FFCF.
  uint8_t title(int i) const { return rom[0x7FC0 + i]; }

  // Both sides from the same area `preset` (installed by the call's setup before each run), the
  // areas they leave compared too. Gives the body's end; the area stays as the body left it.
  RoadEnd both_area(Call c, RecompFunc want, const std::vector<uint8_t>& preset) {
    const auto setup = c.setup;
    c.setup = [this, setup, preset] {
      std::memcpy(area.bytes, preset.data(), sizeof area.bytes);
      if (setup) setup();
    };
    const RoadEntry k = entry(c);
    run(k, false);
    const std::vector<uint8_t> interp(area.bytes, area.bytes + sizeof area.bytes);
    RoadEnd e = both(this, c, want);
    for (size_t i = 0; i < interp.size(); ++i)
      if (interp[i] != area.bytes[i]) {
        ADD_FAILURE() << c.what << ": the area differs at offset " << i;
        break;
      }
    return e;
  }
  std::vector<uint8_t> snapshot() const { return std::vector<uint8_t>(area.bytes, area.bytes + sizeof area.bytes); }
};

// The offset of bank:address in the area.
inline int area_at(uint32_t addr24) { return RecordsTestDevice::offset((uint8_t)(addr24 >> 16), (uint16_t)addr24); }
