// The image with the course routines rebuilt (tests/roms/vortle_course.s) and what the test's
// stand-in for the port's expansion saw: it copies the image's 4 KiB course to $7F:4000 as our
// code at $81:A130 does, leaves the registers and stack as that code leaves them, and goes on
// at $81:A18B by the entry table's jump.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "road_fixture.h"
#include "service_rig.h"

struct CourseFixture : RoadFixture {
  CourseFixture() { image = "vortle_course"; }
};

// The course the image holds at $8C:8000, cell i.
uint8_t course_cell(uint32_t i);

// What the expansion's stand-in met on its last entry, and what the rest of the load gave it.
struct ExpansionSeen {
  int entries;            // since the last reset
  uint16_t x;             // X at entry: the course's table offset
  uint8_t m, xf;          // the widths at entry
  bool buffer_clear;      // $7F:4000-$7F:4FFF all 0 at entry
  uint64_t cycles;        // CPU cycles at entry
  uint64_t clock;         // the master clock at entry
  uint32_t post_result;   // what the jump to $81:A18B gave
  std::vector<std::string> chain;  // the call stack's names at entry, outermost first
};
extern ExpansionSeen g_expansion;
// Instead of the copy, the stand-in returns this count at once (0: it copies).
extern uint32_t g_expansion_count;
void expansion_reset();
