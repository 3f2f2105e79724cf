// The CX4's data ROM: 1,024 24-bit constants (reciprocals, square roots, sine, arcsine, tangent
// and cosine) built from their closed forms, checked against a dump when one lies nearby.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/env.h"
#include "console/coprocessors/cx4.h"

namespace {

// Negative values floor and then wrap into 24-bit two's complement: -1.5 gives $FFFFFE.
uint32_t floor24(long double v) { return (uint32_t)(int64_t)floorl(v) & 0xFFFFFF; }

// Corrects sqrtl's rounding in both directions, so the result is the exact floor square root.
uint64_t isqrt(uint64_t v) {
  uint64_t r = (uint64_t)sqrtl((long double)v);
  while (r * r > v) r--;
  while ((r + 1) * (r + 1) <= v) r++;
  return r;
}

// 0: file checked (matching or not); -1: the file does not open; -2: too short.
int check_file(Cx4State* c, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  uint8_t bytes[3072];
  const size_t got = fread(bytes, 1, sizeof bytes, f);
  fclose(f);
  if (got < sizeof bytes) {
    printf("[cx4] %s is %u bytes, expected 3072 \xE2\x80\x94 ignoring\n", path, (unsigned)got);
    return -2;
  }
  uint32_t file[1024];
  unsigned differ = 0, first = 0;
  for (int i = 0; i < 1024; i++) {
    // Three bytes per entry, little-endian.
    file[i] = bytes[3 * i] | bytes[3 * i + 1] << 8 | (uint32_t)bytes[3 * i + 2] << 16;
    if (file[i] != c->data_rom[i] && differ++ == 0) first = (unsigned)i;
  }
  if (!differ) {
    printf("[cx4] data ROM synthesis VERIFIED bit-exact against %s (1024/1024)\n", path);
    return 0;
  }
  printf("\n[cx4] ***  SYNTHESIS MISMATCH  ***\n[cx4] %u of 1024 synthesized entries differ from %s (first at %u:\n"
         "[cx4] synth=%#08x file=%#08x). Trusting the FILE and continuing.\n"
         "[cx4] This means the closed-form model is wrong on this platform's\n[cx4] libm \xE2\x80\x94 please report it.\n\n",
         differ, path, first, c->data_rom[first], file[first]);
  memcpy(c->data_rom, file, sizeof file);
  return 0;
}

}  // namespace

void cx4_synthesize_data_rom(uint32_t t[1024]) {
  const long double pi = 3.141592653589793238462643383279502884L;
  // Entry 0 cannot divide, so it holds the largest 24-bit value; t[2] is $400000.
  t[0] = 0xFFFFFF;
  for (uint32_t i = 1; i < 256; i++) t[i] = 0x800000 / i;
  // Shifting j left by 40 puts the root at 2^20 times sqrt(j): j = 4 gives $200000.
  for (uint64_t j = 0; j < 256; j++) t[256 + j] = (uint32_t)isqrt(j << 40) & 0xFFFFFF;
  for (int k = 0; k < 128; k++) {
    t[512 + k] = floor24(sinl(k * pi / 256) * 16777216.0L);
    t[640 + k] = floor24(asinl(k / 128.0L) * 5340353.715440872L);
    // Entry 64 is set to 1.0 at the 65536 scale directly instead of from tanl.
    t[768 + k] = k == 64 ? 0x10000 : floor24(tanl(k * pi / 256) * 65536.0L);
    const long double cosv = floorl(cosl(k * pi / 256) * 16777216.0L);
    // cos(0) scales to 16777216, one past 24 bits, so it is clamped to $FFFFFF.
    t[896 + k] = cosv > 16777215.0L ? 0xFFFFFF : floor24(cosv);
  }
}

// Returns 1 whenever c is non-null. The path from the environment is tried first, then three fixed
// names, and the first file that yields 3072 bytes is the one checked.
int cx4_load_firmware(Cx4State* c) {
  if (!c) return 0;
  cx4_synthesize_data_rom(c->data_rom);
  c->data_rom_built = 1;
  const char* env = env_get("QUARTZLINE_CX4_ROM");
  if (env && *env && check_file(c, env) == 0) return 1;
  for (const char* path : {"cx4.rom", "cx4.data.rom", "firmware/cx4.rom"})
    if (check_file(c, path) == 0) return 1;
  printf("[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check against; none is "
         "required)\n");
  return 1;
}
