/*
 * Replaces one BRR sample in the game image. find_slot locates the sample and counts its 9-byte
 * blocks up to the first with the end bit. A .brr file must match that size exactly and is written
 * as it is. Any other file is loaded as a WAV through SDL, made 16-bit mono and stretched to 16
 * samples per block. Each block is then encoded by trying the allowed filters and shifts and
 * keeping the closest decode, with the decoder's last two values carried between blocks.
 */
#include "port/sample_replace.h"

#include "common/capped_read.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sdl_adapter.h"
#include "port/game_hooks.h"
#include "port/mods_folder.h"

namespace {

int clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
// Clamps, then drops bit 15 so the value wraps to 15 bits: 20000 doubles to 40000, is read as
// -25536, and halves to -12768.
int keep15(int v) { return (int16_t)(uint16_t)(clamp16(v) << 1) >> 1; }

// Filter 1 with p1 160 predicts 160 - 10 = 150; filter 0 predicts nothing.
int prediction(int filter, int p1, int p2) {
  switch (filter) {
    case 1: return p1 + ((-p1) >> 4);
    case 2: return p1 * 2 + ((-p1 * 3) >> 5) - p2 + (p2 >> 4);
    case 3: return p1 * 2 + ((-p1 * 13) >> 6) - p2 + ((p2 * 3) >> 4);
    default: return 0;
  }
}

bool ends_with_brr(const char* name) {
  size_t n = strlen(name);
  if (n < 4) return false;
  const char* t = name + n - 4;
  return t[0] == '.' && (t[1] | 0x20) == 'b' && (t[2] | 0x20) == 'r' && (t[3] | 0x20) == 'r';
}

// The slot at ADDRESS: its image offset and block count; false (logged) when there is none.
bool find_slot(const uint8_t* image, uint32_t size, uint32_t address, const char* name, uint32_t* offset,
               uint32_t* blocks) {
  uint32_t low = address & 0xFFFF;
  // Bank bits 0 to 6 times $8000 plus the offset from $8000; low words below $8000 are rejected.
  uint64_t at = (uint64_t)(address >> 16 & 0x7F) * 0x8000 + (low - 0x8000);
  if (low >= 0x8000 && image && at < size) {
    for (uint32_t k = 0; k < 8191; ++k) {
      uint64_t block = at + (uint64_t)k * 9;
      if (block + 9 > size) break;
      // The slot runs through the block with the end bit, so an end in the third block gives 27
      // bytes.
      if (image[block] & 1) {
        *offset = (uint32_t)at;
        *blocks = k + 1;
        return true;
      }
    }
  }
  SDL_Log("mods: %s: no BRR sample at $%06X", name, address);
  return false;
}

}  // namespace

uint64_t port_brr_block_error(const uint8_t data[8], int shift, int filter, int* p1, int* p2, const int16_t wanted[16],
                              int16_t decoded[16]) {
  uint64_t sum = 0;
  int a = *p1, b = *p2;
  for (int i = 0; i < 16; ++i) {
    int n = (i & 1) ? (data[i >> 1] & 15) : (data[i >> 1] >> 4);
    if (n >= 8) n -= 16;
    // Shifts above 12 give -2048 for negative nibbles and 0 otherwise; nibble -1 with shift 4
    // gives -8.
    int s = shift <= 12 ? (n * (1 << shift)) >> 1 : (n < 0 ? -2048 : 0);
    int v = keep15(s + prediction(filter, a, b));
    b = a;
    a = v;
    int out = 2 * v;
    if (decoded) decoded[i] = (int16_t)out;
    int64_t d = (int64_t)out - wanted[i];
    sum += (uint64_t)(d * d);
  }
  *p1 = a;
  *p2 = b;
  return sum;
}

void port_brr_encode_block(const int16_t wanted[16], int* p1, int* p2, bool first, uint8_t flags, uint8_t out[9]) {
  uint64_t best_error = UINT64_MAX;
  uint8_t best[9] = {};
  int best_p1 = *p1, best_p2 = *p2;
  // A first block tries filter 0 only, so it depends on no earlier samples.
  for (int filter = 0; filter < (first ? 1 : 4); ++filter) {
    for (int shift = 0; shift <= 12; ++shift) {
      uint8_t block[9] = {};
      int a = *p1, b = *p2;
      for (int i = 0; i < 16; ++i) {
        int pred = prediction(filter, a, b);
        // Wanted 1000, prediction 0 and shift 8 give r 500, n 4, decoded 512 and output 1024, for
        // an error of 576.
        int r = wanted[i] / 2 - pred;
        long n = shift == 0 ? 2L * r : std::lround(2.0 * r / (double)(1 << shift));
        if (n < -8) n = -8;
        if (n > 7) n = 7;
        // Decodes as it goes, so that later samples predict from the values the decoder will
        // really hold.
        int v = keep15((((int)n * (1 << shift)) >> 1) + pred);
        b = a;
        a = v;
        uint8_t nib = (uint8_t)(n & 15);
        block[1 + (i >> 1)] |= (i & 1) ? nib : (uint8_t)(nib << 4);
      }
      int e1 = *p1, e2 = *p2;
      // Strict < keeps the lowest filter and shift among equal errors.
      uint64_t error = port_brr_block_error(block + 1, shift, filter, &e1, &e2, wanted, nullptr);
      if (error < best_error) {
        best_error = error;
        // Shift goes in the high nibble, filter in bits 2-3, and the kept flags in bits 0-1.
        block[0] = (uint8_t)(shift << 4 | filter << 2 | (flags & 3));
        memcpy(best, block, 9);
        best_p1 = e1;
        best_p2 = e2;
      }
    }
  }
  memcpy(out, best, 9);
  *p1 = best_p1;
  *p2 = best_p2;
}

void port_sample_replace(const char* path, const char* name, uint32_t address) {
  uint32_t size = 0;
  uint8_t* image = port_game_image(&size);
  uint32_t offset = 0, blocks = 0;
  if (!find_slot(image, size, address, name, &offset, &blocks)) return;
  uint32_t slot = blocks * 9;
  if (ends_with_brr(name)) {
    std::vector<uint8_t> data;
    std::string reason;
    CappedRead r = read_file_capped(path, kCapPatchFile, &data, &reason);
    if (r == CappedRead::kRefused) SDL_Log("mods: %s", reason.c_str());
    if (r != CappedRead::kOk) return;
    if (data.size() != slot) {
      SDL_Log("mods: %s: %u bytes, the slot holds %u; not used", name, (unsigned)data.size(), slot);
      return;
    }
    port_rom_write(address, data.data(), slot, name);
    return;
  }
  // The sound library opens the file itself: a pipe or a device is refused here first.
  {
    std::string reason;
    CappedRead status = CappedRead::kOk;
    FILE* probe = fopen_capped(path, kCapPatchFile, &reason, &status);
    if (!probe) {
      if (status == CappedRead::kRefused) SDL_Log("mods: %s", reason.c_str());
      return;
    }
    fclose(probe);
  }
  SDL_AudioSpec spec;
  Uint8* wav = nullptr;
  Uint32 wav_len = 0;
  if (!platform_sdl_load_wav(path, &spec, &wav, &wav_len)) {
    SDL_Log("mods: %s: %s", name, SDL_GetError());
    return;
  }
  SDL_AudioSpec mono = spec;
  mono.format = AUDIO_S16LSB;
  mono.channels = 1;
  Uint8* pcm = nullptr;
  int pcm_len = 0;
  bool converted = SDL_ConvertAudioSamples(&spec, wav, (int)wav_len, &mono, &pcm, &pcm_len);
  SDL_free(wav);
  // Setting the error text lets one log line cover both causes.
  if (!converted || pcm_len < 2) {
    if (converted && pcm_len < 2) SDL_SetError("no samples in the recording");
    SDL_Log("mods: %s: %s", name, SDL_GetError());
    SDL_free(pcm);
    return;
  }
  int c = pcm_len / 2, t = (int)blocks * 16;
  std::vector<int16_t> source(c), target(t);
  for (int i = 0; i < c; ++i) source[i] = (int16_t)(pcm[2 * i] | pcm[2 * i + 1] << 8);
  SDL_free(pcm);
  for (int j = 0; j < t; ++j) {
    // First maps to first and last to last: 3 samples onto 5 put target 1 at source 0.5. T is at
    // least 16, so T - 1 is never 0.
    double d = (double)j * (c - 1) / (t - 1);
    int i = (int)d;
    double f = d - i;
    int next = i + 1 < c ? i + 1 : i;
    double v = source[i] * (1 - f) + source[next] * f;
    long w = (long)v;  // toward zero
    target[j] = (int16_t)(w < -32768 ? -32768 : w > 32767 ? 32767 : w);
  }
  std::vector<uint8_t> out(slot);
  int p1 = 0, p2 = 0;
  for (uint32_t k = 0; k < blocks; ++k)
    port_brr_encode_block(&target[k * 16], &p1, &p2, k == 0, image[offset + k * 9] & 3, &out[k * 9]);
  port_rom_write(address, out.data(), slot, name);
  SDL_Log("mods: %s: %d source samples fitted to %d (%d BRR blocks)", name, c, t, (int)blocks);
}
