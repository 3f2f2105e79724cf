#include "port/stadium.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/env.h"
#include "common/hash.h"
#include "port/native/native_layer.h"
#include "platform/sdl_adapter.h"
#include "port/data_files.h"
#include "port/game_hooks.h"
#include "port/mods_folder.h"
#include "port/settings.h"
#include "runtime/bus.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "src/gen/kit/status.h"

namespace {

constexpr uint32_t kStadiumRomByte = 0x800C;  // $81:800C: 0 plays Stadium 3, 1 Stadium 4
constexpr uint32_t kCompanionSize = 1048576;
constexpr uint32_t kCourseCells = 4096;
constexpr uint32_t kCourseBuffer = 0x14000;  // $7F:4000 in g_ram
constexpr uint32_t kStreamScratch = 16384;
constexpr int kStreams = 10;

// The companion set's course tables in bank $81 (file offsets equal the addresses there).
constexpr uint32_t kCompanionOffsets = 0x8C59, kCompanionLengths = 0x8C6D, kCompanionBytes = 0x8C81;
// The game image's, read through the bus.
constexpr uint16_t kOwnOffsets = 0x8C62, kOwnLengths = 0x8C76, kOwnBytes = 0x8C8A;
// The 48 race-row list pointers, low bytes then high bytes.
constexpr uint32_t kRowPointersLow = 0x8010, kRowPointersHigh = 0x8040;
constexpr int kRowLists = 48, kRowsPerList = 32;

int32_t g_stadium = 0;
int32_t g_course_set = -1;
bool g_data_tried = false;
uint8_t* g_streams = nullptr;  // ten streams back to back, for the run
uint32_t g_stream_offset[kStreams], g_stream_length[kStreams];
RaceRowDiff g_rows[kRaceRowDiffMax];
int g_row_count = 0;
bool g_rows_written = false;
int64_t g_expected_crc_override = -1;
uint8_t g_scratch[kStreamScratch];

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// The expected checksum of the Stadium 1 dump: the build's (QL_S1_CRC32 or the embedded s1.sfc),
// or -1 when the build knows none.
int64_t expected_crc() {
  if (g_expected_crc_override != -1) return g_expected_crc_override == -2 ? -1 : g_expected_crc_override;
  if (!builtin_s1_crc32) return -1;
  return (int64_t)strtoul(builtin_s1_crc32, nullptr, 16);
}

int courses_setting() { return port_settings_int("VORTLE_COURSES", "game.courses", 0); }

// Writes the recorded race-row words into the game image: the companion set's or its own.
void race_rows_write(bool companion) {
  uint32_t size = 0;
  uint8_t* image = port_game_image(&size);
  if (!image) return;
  for (int i = 0; i < g_row_count; ++i) {
    const RaceRowDiff& r = g_rows[i];
    if (r.offset + 1 >= size) continue;
    uint16_t w = companion ? r.companion : r.own;
    image[r.offset] = (uint8_t)w;
    image[r.offset + 1] = (uint8_t)(w >> 8);
  }
}

// Steps 2 to 4 of a course-set change; answers the set now active.
int32_t course_set_apply(int32_t wanted) {
  int32_t set = (wanted == 0 || wanted == 1) ? wanted : -1;
  if (set >= 0 && !port_stadium_data_load()) set = -1;
  bool active = set >= 0;
  if (active != g_rows_written && port_game_image(nullptr)) {
    race_rows_write(active);
    g_rows_written = active;
  }
  if (set != g_course_set && set >= 0) fprintf(stderr, "[vortle] using Stadium %d courses from the Gen A ROM\n", set + 1);
  g_course_set = set;
  return set;
}

// The extracted stream of COURSE under the active set, or -1.
int stream_index(int course) {
  if (g_course_set < 0 || !g_streams || course < 0) return -1;
  if (course < 8) return g_course_set * 4 + (course & 3);
  if (course == 8) return g_course_set + 8;
  return -1;
}

// The course stream format: 9 writes six cells and moves on by one; a byte with bit 7 set is
// followed by a count and fills that many cells; any other byte fills one. Nothing is written at
// or past LIMIT cells, and decoding stops once the output reaches STOP.
struct Decoded {
  uint32_t read, out;
  int last_run;  // -1 when no run occurred
};
template <typename Put>
Decoded course_decode(const uint8_t* s, uint32_t len, uint32_t stop, uint32_t limit, Put put) {
  Decoded d{0, 0, -1};
  while (d.read < len && d.out < stop) {
    uint8_t b = s[d.read++];
    if (b == 9) {
      for (uint32_t k = 0; k < 6 && d.out + k < limit; ++k) put(d.out + k, 9);
      d.out++;
    } else if (b & 0x80) {
      if (d.read >= len) break;  // a run without its count ends the stream
      uint8_t count = s[d.read++];
      d.last_run = b;
      for (uint32_t k = 0; k < count && d.out < limit; ++k) put(d.out++, b);
    } else {
      put(d.out++, b);
    }
  }
  return d;
}

void course_override(int course) {
  uint8_t* buffer = g_ram + kCourseBuffer;
  if (port_course_override(course > 8 ? 8 : course, buffer, kCourseCells)) port_course_runs_convert(buffer, kCourseCells);
}

}  // namespace

int port_stadium_number() { return g_stadium ? g_stadium : 4; }

int port_stadium_selected() { return g_stadium != 0; }

void port_stadium_image_loaded() { g_rows_written = false; }

int port_course_set() { return g_course_set; }

void port_stadium_select(int stadium) {
  if (stadium < 1 || stadium > 4) stadium = 4;
  if (stadium >= 3) port_courses_select_for(-1);
  if (stadium == 1 || stadium == 2) {
    if (port_courses_select_for(stadium - 1) == 0) {
      SDL_Log("[vortle] Stadium %d needs data/s1.sfc", stadium);
      stadium += 2;
      port_courses_select_for(-1);
    }
  }
  g_stadium = stadium;
  uint32_t size = 0;
  uint8_t* image = port_game_image(&size);
  if (image && size > kStadiumRomByte) image[kStadiumRomByte] = (uint8_t)((stadium - 1) & 1);
}

void port_courses_select() {
  int courses = courses_setting();
  int stadium = port_settings_int("VORTLE_STADIUM", "game.stadium", 0);
  int wanted = (courses == 1 || courses == 2) ? courses - 1 : (stadium == 1 || stadium == 2) ? stadium - 1 : -1;
  course_set_apply(wanted);
}

int port_courses_select_for(int wanted) {
  int courses = courses_setting();
  if (courses == 1 || courses == 2) wanted = courses - 1;
  int32_t set = course_set_apply(wanted);
  // A companion set that was wanted and is not there is reported to the caller, whatever the
  // setting: Stadiums 1 and 2 then fall back with their message.
  return (wanted == 0 || wanted == 1) && set < 0 ? 0 : 1;
}

int port_stadium_data_load() {
  if (g_streams) return 1;
  if (g_data_tried) return 0;
  g_data_tried = true;

  uint8_t* data = nullptr;
  size_t size = 0;
  if (const char* path = env_get("VORTLE_GENA_ROM")) {
    std::string refusal;
    data = port_file_read_whole(path, &size, kCompanionSize, &refusal);
    if (!data) {
      if (!refusal.empty())
        fprintf(stderr, "[vortle] cannot use VORTLE_GENA_ROM: %s\n", refusal.c_str());
      else
        fprintf(stderr, "[vortle] cannot open VORTLE_GENA_ROM '%s'\n", path);
      return 0;
    }
  } else {
    data = port_data_set_load("s1.sfc");
    if (!data) return 0;
    size = kBuiltinRomSize;
  }
  int64_t crc = expected_crc();
  if (size != kCompanionSize || (crc >= 0 && crc32_compute(data, size) != (uint32_t)crc)) {
    fprintf(stderr, "[vortle] the Stadium 1 dump is not the expected one\n");
    free(data);
    return 0;
  }
  if (crc < 0)
    fprintf(stderr, "[vortle] this build knows no checksum of the Stadium 1 dump: the companion set is unverified\n");

  uint32_t total = 0;
  for (int i = 0; i < kStreams; ++i) {
    g_stream_length[i] = le16(data + kCompanionLengths + 2 * i);
    g_stream_offset[i] = total;
    total += g_stream_length[i];
  }
  g_streams = (uint8_t*)malloc(total ? total : 1);
  if (!g_streams) {
    fprintf(stderr, "[vortle] no memory for the Stadium 1 and 2 courses\n");
    free(data);
    return 0;
  }
  for (int i = 0; i < kStreams; ++i) {
    // Offsets and lengths are 16-bit, so every stream lies inside the 1 MiB set.
    uint32_t from = kCompanionBytes + le16(data + kCompanionOffsets + 2 * i);
    uint8_t* s = g_streams + g_stream_offset[i];
    memcpy(s, data + from, g_stream_length[i]);
    // The companion set marks runs with bit 6; the game's decoder knows them by bit 7.
    for (uint32_t k = 0; k < g_stream_length[i]; ++k) {
      if (s[k] & 0x40) {
        s[k] = (uint8_t)((s[k] & 0x3F) | 0x80);
        ++k;
      }
    }
  }
  uint32_t image_size = 0;
  if (const uint8_t* image = port_game_image(&image_size)) {
    port_race_rows_compare(data, image, image_size);
    fprintf(stderr, "[vortle] Gen A race rows: %d tile words differ\n", g_row_count);
  }
  free(data);
  return 1;
}

void port_race_rows_compare(const uint8_t* companion, const uint8_t* image, uint32_t image_size) {
  g_row_count = 0;
  if (image_size <= kRowPointersHigh + kRowLists) return;
  for (int list = 0; list < kRowLists; ++list) {
    uint32_t pc = companion[kRowPointersLow + list] | companion[kRowPointersHigh + list] << 8;
    uint32_t pi = image[kRowPointersLow + list] | image[kRowPointersHigh + list] << 8;
    if (pc < 0x8000 || pi < 0x8000) continue;
    for (int row = 0; row < kRowsPerList; ++row) {
      if (pc + 1 >= kCompanionSize || pi + 1 >= image_size) break;
      uint16_t n = le16(image + pi);
      if (le16(companion + pc) != n || n == 0 || n > 29) break;
      uint32_t words = (31 - n) / 2;
      for (uint32_t k = 0; k < words; ++k) {
        uint32_t oi = pi + 2 + 2 * k, oc = pc + 2 + 2 * k;
        if (oi + 1 >= image_size || oc + 1 >= kCompanionSize) return;
        uint16_t wc = le16(companion + oc), wi = le16(image + oi);
        if (wc != wi && g_row_count < kRaceRowDiffMax) g_rows[g_row_count++] = {oi, wc, wi};
      }
      pc += 2 + 2 * words;
      pi += 2 + 2 * words;
    }
  }
}

const RaceRowDiff* port_race_rows(int* count) {
  if (count) *count = g_row_count;
  return g_rows;
}

uint32_t port_course_load_body(CpuState* cpu) {
  int course = cpu->X / 2;
  const uint8_t* stream;
  uint32_t length;
  if (int si = stream_index(course); si >= 0) {
    stream = g_streams + g_stream_offset[si];
    length = g_stream_length[si];
  } else {
    uint16_t index = (uint16_t)(cpu->X & 0xFFFE);
    uint16_t offset = bus_read16(cpu, 0x81, (uint16_t)(kOwnOffsets + index));
    length = bus_read16(cpu, 0x81, (uint16_t)(kOwnLengths + index));
    if (length > kStreamScratch) length = kStreamScratch;
    for (uint32_t i = 0; i < length; ++i) g_scratch[i] = bus_read8(cpu, 0x81, (uint16_t)(kOwnBytes + offset + i));
    stream = g_scratch;
  }
  // The buffer ends at $7F:4FFF: a longer stream must not run on over the rest of bank $7F.
  Decoded d = course_decode(stream, length, kCourseCells, kCourseCells,
                            [cpu](uint32_t at, uint8_t v) { bus_write8(cpu, 0x7F, (uint16_t)(0x4000 + at), v); });
  course_override(course);

  // The registers and scratch bytes as the game's decoding loop leaves them.
  bus_write8(cpu, 0x00, cpu->D, 0);
  bus_write8(cpu, 0x00, (uint16_t)(cpu->D + 1), 0);
  if (d.last_run >= 0) bus_write8(cpu, 0x00, (uint16_t)(cpu->D + 2), (uint8_t)d.last_run);
  bus_write8(cpu, 0x00, cpu->S, cpu->DB);
  cpu->S = (uint16_t)(cpu->S - 1);
  cpu_pack_p(cpu);
  cpu->P = (uint8_t)((cpu->P & ~0x10) | 0x20);
  cpu_unpack_p(cpu);
  cpu->DB = 0x7F;
  cpu->X = (uint16_t)d.read;
  cpu->Y = (uint16_t)d.out;
  uint32_t cycles = 30 * d.read + 40;
  cpu->instr_master_clock = cpu->master_clock;
  cpu->cycles += cycles;
  cpu->master_clock += 8ull * cycles;
  return dispatch_jump(cpu, 0x81A18B, cpu->S, 0x81A130);
}

void port_course_file_load(int course) {
  if (int si = stream_index(course); si >= 0) {
    uint8_t* buffer = g_ram + kCourseBuffer;
    memset(buffer, 0, kCourseCells);
    course_decode(g_streams + g_stream_offset[si], g_stream_length[si], kCourseCells - 8, kCourseCells,
                  [buffer](uint32_t at, uint8_t v) { buffer[at] = v; });
  }
  course_override(course);
}

void native_course_number_hook(int course) {
  if (EngineMode != 0) port_course_file_load(course);
}

int port_stadium_branch_test(int value, int game_result) {
  int stadium = port_stadium_number();
  if (stadium == 3 || stadium == 4) return game_result;
  return value == 3 ? 1 : 0;
}

void port_course_runs_convert(uint8_t* buffer, uint32_t length) {
  bool low = false;
  for (uint32_t i = 0; i < length; ++i) {
    if (buffer[i] >= 0x80 && buffer[i] <= 0xBF) return;
    if (buffer[i] >= 0x40 && buffer[i] <= 0x7F) low = true;
  }
  if (!low) return;
  for (uint32_t i = 0; i < length; ++i)
    if (buffer[i] >= 0x40 && buffer[i] <= 0x7F) buffer[i] = (uint8_t)(buffer[i] + 0x40);
}

void port_stadium_reset_for_tests(int64_t expected) {
  g_stadium = 0;
  g_course_set = -1;
  g_data_tried = false;
  free(g_streams);
  g_streams = nullptr;
  g_row_count = 0;
  g_rows_written = false;
  g_expected_crc_override = expected;
}
