/*
 * Emulates the MSU-1 register file over files on disk. msu1_init reads the environment switch into
 * g_msu1, and the base path comes from that switch, from a folder scan, or later from the ROM
 * path. Reads, writes and mixing act only once a base is known. Register writes latch a 32-bit
 * seek offset into the ".msu" data file, select a track with a low byte then a high byte (the high
 * byte opens "BASE-N.pcm"), and set the volume and the repeat and play bits. msu1_mix resamples
 * the open track from 44,100 Hz to the output rate and adds it into the caller's block, carrying
 * leftover source frames and a fractional position between calls.
 */
#include "console/audio/msu1.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/emulator_lock.h"
#include "common/env.h"

// Every field starts zeroed; msu1_init clears it again, so it can be called more than once.
Msu1State g_msu1;

namespace {

// base has 1024 bytes, so 1023 characters leave room for the terminator.
constexpr size_t kBaseMax = 1023;

// Longer text is cut silently to kBaseMax characters.
void copy_base(const char* text, size_t len) {
  if (len > kBaseMax) len = kBaseMax;
  memcpy(g_msu1.base, text, len);
  g_msu1.base[len] = 0;
}

// The pointers are nulled after closing, so a second call does nothing.
void close_files() {
  if (g_msu1.data_file) fclose(g_msu1.data_file);
  if (g_msu1.track_file) fclose(g_msu1.track_file);
  g_msu1.data_file = nullptr;
  g_msu1.track_file = nullptr;
}

// Setting bit 0x20 on both sides folds ASCII upper case to lower case; a match also needs both
// strings to end together.
bool equals_nocase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
}

// data_tried is set even when fopen fails, so a missing ".msu" is tried once; after that, reads
// give 0 and seeks do nothing.
void open_data() {
  g_msu1.data_tried = 1;
  char path[1200];
  snprintf(path, sizeof path, "%s.msu", g_msu1.base);
  g_msu1.data_file = fopen(path, "rb");
}

inline int clamp16(int v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

// Reads up to `frames` frames into dst; answers the frames read.
int read_frames(int16_t* dst, int frames) {
  // Each frame is 4 bytes: left then right, 16 bits each.
  if (!g_msu1.track_file || frames <= 0) return 0;
  size_t got = fread(dst, 4, (size_t)frames, g_msu1.track_file);
  // The file is little-endian whatever the host is.
  uint8_t* b = (uint8_t*)dst;
  // The conversion works in place: sample i occupies exactly bytes 2i and 2i+1, which are read
  // before dst[i] overwrites them.
  for (size_t i = 0; i < got * 2; i++) dst[i] = (int16_t)(b[2 * i] | b[2 * i + 1] << 8);
  return (int)got;
}

}  // namespace

void msu1_init() {
  // Files are closed and the work buffer is freed before the memset, so re-initialising leaks
  // neither.
  close_files();
  free(g_msu1.work);
  memset(&g_msu1, 0, sizeof g_msu1);
  // Full volume until the game writes register 6.
  g_msu1.volume = 255;
  const char* v = env_get("QUARTZLINE_MSU1");
  // Unset or empty leaves the device disabled, and every register access is then ignored.
  if (!v || !*v) return;
  g_msu1.enabled = 1;
  if (equals_nocase(v, "1") || equals_nocase(v, "on") || equals_nocase(v, "auto") || equals_nocase(v, "true")) {
    g_msu1.auto_base = 1;
  } else {
    // The value is taken as the base; msu1_autodetect replaces it only when it names a folder
    // holding a pack.
    copy_base(v, strlen(v));
    g_msu1.base_known = 1;
    msu1_autodetect();
  }
  printf("[MSU-1] enabled: base='%s'\n", g_msu1.base_known ? g_msu1.base : "(awaiting ROM path)");
  fflush(stdout);
}

void msu1_set_rom_path(const char* path) {
  // Acts only in auto mode and only until a base is set, so the first ROM path wins.
  if (!g_msu1.enabled || !g_msu1.auto_base || g_msu1.base_known || !path || !*path) return;
  size_t len = strlen(path);
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  const char* sep = slash > back ? slash : back;
  // The extension is dropped only when the dot comes after the last separator: "a.b/rom.sfc" gives
  // "a.b/rom", while "a.b/rom" stays whole.
  if (dot && (!sep || dot > sep)) len = (size_t)(dot - path);
  copy_base(path, len);
  g_msu1.base_known = 1;
}

bool msu1_active() { return g_msu1.enabled && g_msu1.base_known; }

void msu1_autodetect() {
  std::error_code ec;
  std::string folder = g_msu1.base;
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // A base that is not a directory is kept as it is.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  std::string prefixes[16];
  int counts[16] = {};
  int found = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    size_t n = name.size();
    // "x-1.pcm" (7 characters) is the shortest name that can match.
    if (n < 7) continue;
    if (!equals_nocase(name.c_str() + n - 4, ".pcm")) continue;
    size_t i = n - 4;
    if (!isdigit((unsigned char)name[i - 1])) continue;
    while (i > 0 && isdigit((unsigned char)name[i - 1])) i--;
    if (i == 0 || name[i - 1] != '-') continue;
    std::string prefix = name.substr(0, i - 1);
    int k = 0;
    while (k < found && prefixes[k] != prefix) k++;
    if (k == found) {
      // Prefixes past the sixteenth are ignored.
      if (found == 16) continue;
      prefixes[found++] = prefix;
    }
    counts[k]++;
  }
  if (!found) return;
  int best = 0;
  // The strict comparison keeps the earliest prefix on a tie.
  for (int k = 1; k < found; k++)
    if (counts[k] > counts[best]) best = k;
  std::string base = folder + "/" + prefixes[best];
  copy_base(base.c_str(), base.size());
  g_msu1.base_known = 1;
  printf("[MSU-1] pack base auto-detected: %s (%d tracks)\n", g_msu1.base, counts[best]);
  fflush(stdout);
}

void msu1_open_track(uint16_t track) {
  Msu1State& m = g_msu1;
  if (m.track_file) fclose(m.track_file);
  m.track_file = nullptr;
  // Opening a track stops playback; the game must write register 7 again to play it.
  m.playing = m.track_missing = 0;
  m.fraction = 0;
  m.frames_consumed = 0;
  m.carry_count = 0;
  m.track = track;
  char path[1200];
  snprintf(path, sizeof path, "%s-%u.pcm", m.base, (unsigned)track);
  m.track_file = fopen(path, "rb");
  if (!m.track_file) {
    m.track_missing = 1;
    return;
  }
  uint8_t head[8];
  size_t got = fread(head, 1, 8, m.track_file);
  // With the header, the loop point is a little-endian frame index and the audio starts at byte 8;
  // without it, the whole file is audio and looping restarts at frame 0.
  if (got == 8 && memcmp(head, "MSU1", 4) == 0) {
    m.loop_point = (uint32_t)head[4] | (uint32_t)head[5] << 8 | (uint32_t)head[6] << 16 | (uint32_t)head[7] << 24;
    m.data_start = 8;
  } else {
    m.loop_point = 0;
    m.data_start = 0;
    fseek(m.track_file, 0, SEEK_SET);
  }
}

uint8_t msu1_read(uint16_t address) {
  if (!msu1_active()) return 0;
  emulator_lock();
  Msu1State& m = g_msu1;
  uint8_t v = 0;
  switch (address & 7) {
    // Bit 0 is always set; bits 3, 4 and 5 report a missing track, playing and repeat.
    case 0: v = (uint8_t)(1 | m.track_missing << 3 | m.playing << 4 | m.repeat << 5); break;
    case 1: {
      if (!m.data_tried) open_data();
      int c = m.data_file ? fgetc(m.data_file) : EOF;
      v = c == EOF ? 0 : (uint8_t)c;
      break;
    }
    case 2: v = 'S'; break;
    case 3: v = '-'; break;
    case 4: v = 'M'; break;
    case 5: v = 'S'; break;
    case 6: v = 'U'; break;
    default: v = '1'; break;
  }
  emulator_unlock();
  return v;
}

void msu1_write(uint16_t address, uint8_t value) {
  if (!msu1_active()) return;
  emulator_lock();
  Msu1State& m = g_msu1;
  switch (address & 7) {
    case 0:
    case 1:
    // Registers 0 to 3 form a little-endian offset; only the write to register 3 performs the
    // seek.
    case 2: m.seek_latch[address & 7] = value; break;
    case 3: {
      m.seek_latch[3] = value;
      if (!m.data_tried) open_data();
      uint32_t at = (uint32_t)m.seek_latch[0] | (uint32_t)m.seek_latch[1] << 8 | (uint32_t)m.seek_latch[2] << 16 |
                    (uint32_t)m.seek_latch[3] << 24;
      if (m.data_file) fseek(m.data_file, (long)at, SEEK_SET);
      break;
    }
    case 4: m.track_low = value; break;
    case 5: msu1_open_track((uint16_t)(value << 8 | m.track_low)); break;
    case 6: m.volume = value; break;
    default:
      m.repeat = (value >> 1) & 1;
      // Play takes effect only when a track file is open.
      m.playing = (value & 1) && m.track_file && !m.track_missing;
      break;
  }
  emulator_unlock();
}

void msu1_mix(int16_t* block, int frames, double output_rate) {
  Msu1State& m = g_msu1;
  if (!m.enabled || !m.base_known || !m.playing || !m.track_file || frames <= 0) return;
  // An output rate below 1 is treated as 44,100 Hz, giving c = 1.
  double c = 44100.0 / (output_rate < 1 ? 44100.0 : output_rate);
  // n is the number of source frames that interpolation needs. At 48,000 Hz c = 0.91875; with 1024
  // frames and fraction 0, n = (int)(939.88) + 2 = 941.
  int n = (int)((frames - 1) * c + m.fraction) + 2;
  if (n > m.work_frames) {
    // Grows only when the device asks for a larger block than before.
    int16_t* grown = (int16_t*)realloc(m.work, (size_t)n * 2 * sizeof(int16_t));
    if (!grown) return;
    m.work = grown;
    m.work_frames = n;
  }
  // Frames carried from the last call come first, so interpolation is continuous across blocks.
  int have = m.carry_count < n ? m.carry_count : n;
  memcpy(m.work, m.carry, (size_t)have * 2 * sizeof(int16_t));
  have += read_frames(m.work + 2 * have, n - have);
  // With repeat on, one short read seeks to the loop point (frame × 4 bytes past data_start) and
  // fills the rest; there is one loop per call.
  if (have < n && m.repeat) {
    fseek(m.track_file, (long)(m.data_start + (uint64_t)m.loop_point * 4), SEEK_SET);
    have += read_frames(m.work + 2 * have, n - have);
  }
  // Otherwise the track has ended: playback stops and the tail is zero-filled.
  if (have < n) {
    m.playing = 0;
    memset(m.work + 2 * have, 0, (size_t)(n - have) * 2 * sizeof(int16_t));
  }
  int v = m.volume;
  // Volume 0 skips the add but still advances the position below.
  if (v > 0) {
    for (int i = 0; i < frames; i++) {
      double p = i * c + m.fraction;
      int h = (int)p;
      double t = p - h;
      // Both taps are clamped to the last fetched frame.
      int h0 = h < n - 1 ? h : n - 1, h1 = h + 1 < n - 1 ? h + 1 : n - 1;
      for (int ch = 0; ch < 2; ch++) {
        int a = m.work[2 * h0 + ch], b = m.work[2 * h1 + ch];
        int s = (int)((b - a) * t + a);
        block[2 * i + ch] = (int16_t)clamp16(block[2 * i + ch] + v * s / 255);
      }
    }
  }
  // g is the source position of the next output frame. Continuing the example: g = 940.8, so 940
  // frames are used, 1 is carried and the fraction becomes 0.8.
  double g = frames * c + m.fraction;
  int used = (int)g < n ? (int)g : n;
  int carry = n - used < 8 ? n - used : 8;
  memcpy(m.carry, m.work + 2 * used, (size_t)carry * 2 * sizeof(int16_t));
  m.carry_count = carry;
  m.frames_consumed += (uint64_t)used;
  m.fraction = g - used;
}
