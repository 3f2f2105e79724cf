// headless --rom FILE --frames N [--out PREFIX] [--pads FILE]
//
// Runs a cartridge image for N frames without a window or an audio device, through the same
// start-up and frame entry as the desktop program, with the generic title and no generated
// code (the interpreter runs everything). Prints "frames N seconds S fps F"; with --out writes
// PREFIX.wram, .vram, .cgram, .oam, .sram, .aram, .png (the last frame) and .wav (the frames'
// sound at 32,040 Hz, stereo 16-bit). --pads names a
// text file of "frame buttons" lines: from that frame on, the input word is the buttons value
// (pad 1 in bits 0-11, pad 2 in bits 12-23; decimal or 0x hexadecimal); "#" starts a comment.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/capped_read.h"
#include "console/audio/apu.h"
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "console/video/ppu.h"
#include "runtime/audio_output.h"
#include "runtime/cpu_state.h"
#include "tools/headless/generic_title.h"
#include "runtime/startup.h"

namespace {

struct PadChange {
  unsigned long frame;
  uint32_t buttons;
};

int usage(const char* why) {
  if (why) fprintf(stderr, "headless: %s\n", why);
  fprintf(stderr, "usage: headless --rom FILE --frames N [--out PREFIX] [--pads FILE]\n");
  return 2;
}

bool write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = (size == 0 || fwrite(data, 1, size, f) == size);
  ok = (fclose(f) == 0) && ok;
  if (!ok) fprintf(stderr, "headless: cannot write %s\n", path.c_str());
  return ok;
}

// Lines "frame buttons"; false (with a message) on a file that cannot be read or a line that does
// not parse. The file is read through the bounded reader: a pipe, a device or an outsized file is
// refused with the reason instead of waiting on it or reading it for ever.
bool read_pads(const char* path, std::vector<PadChange>* out) {
  std::string text, reason;
  if (read_file_capped(path, kCapTextFile, &text, &reason) != CappedRead::kOk) {
    fprintf(stderr, "headless: pads file not read: %s\n", reason.c_str());
    return false;
  }
  int number = 0;
  bool ok = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    size_t end = lf == std::string::npos ? text.size() : lf;
    std::string line(text, at, end - at);
    at = end + 1;
    number++;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    if (line.find('\0') != std::string::npos) {
      fprintf(stderr, "headless: %s:%d: NUL byte in the line\n", path, number);
      ok = false;
      break;
    }
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0 || *p == '\r') continue;
    char* end1 = nullptr;
    unsigned long frame = strtoul(p, &end1, 0);
    char* end2 = nullptr;
    unsigned long buttons = end1 != p ? strtoul(end1, &end2, 0) : 0;
    if (end1 == p || end2 == end1) {
      fprintf(stderr, "headless: %s:%d: expected \"frame buttons\"\n", path, number);
      ok = false;
      break;
    }
    out->push_back(PadChange{frame, (uint32_t)(buttons & 0xFFFFFF)});
  }
  std::stable_sort(out->begin(), out->end(), [](const PadChange& a, const PadChange& b) { return a.frame < b.frame; });
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* rom = nullptr;
  const char* out = nullptr;
  const char* pads = nullptr;
  long frames = -1;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    bool takes = !strcmp(a, "--rom") || !strcmp(a, "--frames") || !strcmp(a, "--out") || !strcmp(a, "--pads");
    if (!takes) return usage((std::string("unknown argument ") + a).c_str());
    if (i + 1 >= argc) return usage((std::string(a) + " needs a value").c_str());
    const char* v = argv[++i];
    if (!strcmp(a, "--rom")) rom = v;
    else if (!strcmp(a, "--out")) out = v;
    else if (!strcmp(a, "--pads")) pads = v;
    else {
      char* end = nullptr;
      frames = strtol(v, &end, 10);
      if (!*v || *end || frames < 0) return usage("--frames needs a whole number");
    }
  }
  if (!rom) return usage("--rom is required");
  if (frames < 0) return usage("--frames is required");

  std::vector<PadChange> changes;
  if (pads && !read_pads(pads, &changes)) return 2;

  // The image through the bounded reader, as the desktop program reads it: a pipe or a device is
  // refused without waiting on it, and a file larger than any cartridge without reading it.
  std::vector<uint8_t> image;
  std::string reason;
  CappedRead read = read_file_capped(rom, kCartMaxImage + 512, &image, &reason);
  if (read != CappedRead::kOk || image.empty()) {
    if (read == CappedRead::kOk) reason = std::string(rom) + ": empty file";
    fprintf(stderr, "headless: image not loaded: %s\n", reason.c_str());
    return 1;
  }
  runtime_set_game_info(generic_title_info());
  SnesConsole* con = SnesInit(image.data(), image.size());
  if (!con) {
    fprintf(stderr, "headless: %s was refused\n", rom);
    return 1;
  }
  const GameInfo* info = runtime_game_info();
  const uint32_t width = 256 + 2 * kPpuMaxExtra;
  std::vector<uint32_t> pixels((size_t)width * 224, 0);
  ppu_set_output(con->ppu, pixels.data(), width * 4, kPpuRenderWholeLine);

  size_t next = 0;
  uint32_t input = 0;
  // The sound ring holds about fifteen frames: drain it into the WAV file after every frame.
  WavWriter wav{};
  if (out && !wav_open(&wav, (std::string(out) + ".wav").c_str())) {
    fprintf(stderr, "headless: cannot write %s.wav\n", out);
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  for (long f = 0; f < frames; f++) {
    while (next < changes.size() && changes[next].frame <= (unsigned long)f) input = changes[next++].buttons;
    run_frame(input);
    if (info->render_fn) info->render_fn();
    if (out) audio_wav_drain(&wav);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("frames %ld seconds %.3f fps %.1f\n", frames, seconds, seconds > 0 ? (double)frames / seconds : 0.0);
  fflush(stdout);

  if (out) {
    std::string p = out;
    const PpuState* ppu = con->ppu;
    uint8_t vram[65536], cgram[512];
    for (int i = 0; i < 32768; i++) {
      vram[2 * i] = (uint8_t)ppu->vram[i];
      vram[2 * i + 1] = (uint8_t)(ppu->vram[i] >> 8);
    }
    for (int i = 0; i < 256; i++) {
      cgram[2 * i] = (uint8_t)ppu->cgram[i];
      cgram[2 * i + 1] = (uint8_t)(ppu->cgram[i] >> 8);
    }
    bool ok = write_file(p + ".wram", g_ram, kRamSize) && write_file(p + ".vram", vram, sizeof vram) &&
              write_file(p + ".cgram", cgram, sizeof cgram) && write_file(p + ".oam", ppu->oam, sizeof ppu->oam) &&
              write_file(p + ".sram", con->cart->sram, con->cart->sram_size) &&
              write_file(p + ".aram", con->apu->ram, sizeof con->apu->ram);
    if (ok && !ppu_write_png(ppu, (p + ".png").c_str())) {
      fprintf(stderr, "headless: cannot write %s.png\n", p.c_str());
      ok = false;
    }
    if (!wav_close(&wav)) {
      fprintf(stderr, "headless: cannot write %s.wav\n", p.c_str());
      ok = false;
    }
    if (!ok) return 1;
  }
  return 0;
}
