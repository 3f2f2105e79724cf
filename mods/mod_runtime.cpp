#include "mods/mod_runtime.h"

#include <cstdio>
#include <exception>

const KnownRomRow* mod_known_roms = nullptr;
int32_t mod_known_rom_count = 0;
int32_t mod_rom_catalog_generation = 0;
int32_t mod_synthetic_sram_size = 0;

std::vector<ModHookFn>& mod_plugin_activators() {
  static std::vector<ModHookFn> list;
  return list;
}

std::vector<ModHookFn>& mod_frame_tick_hooks() {
  static std::vector<ModHookFn> list;
  return list;
}

std::vector<ModApuWriteFilterFn>& mod_apu_write_filters() {
  static std::vector<ModApuWriteFilterFn> list;
  return list;
}

ModRuntime mod_runtime_init() { return ModRuntime{}; }

ModRuntime& mod_runtime() {
  static ModRuntime runtime = mod_runtime_init();
  return runtime;
}

void mod_runtime_destroy() {
  // Swapping with an empty runtime frees every map and text now; the object itself stays valid.
  ModRuntime empty = mod_runtime_init();
  std::swap(mod_runtime(), empty);
}

namespace {

// The length of the well-formed UTF-8 sequence starting at `i`, or 0 when none starts there.
size_t utf8_sequence(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = at(i);
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + n > text.size() || at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string mod_printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char b) {
    out += "\\x";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  };
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F)
        escape(b);
      else
        out.push_back(text[i]);
      ++i;
      continue;
    }
    const size_t n = utf8_sequence(text, i);
    // A byte outside any character, and U+0080 to U+009F (the C1 controls: a terminal may read
    // U+009B, like a lone byte 0x9B, as the start of a command), are shown by their bytes.
    const bool c1 = n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (n == 0 || c1) {
      for (size_t k = 0; k < (n == 0 ? 1 : n); ++k) escape(static_cast<unsigned char>(text[i + k]));
      i += n == 0 ? 1 : n;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

const char* mod_last_error_printable() {
  // One copy, made again whenever the last error changed since the previous call.
  static std::string source;
  static std::string shown;
  const std::string& now = mod_runtime().last_error;
  if (now != source) {
    source = now;
    shown = mod_printable(source);
  }
  return shown.c_str();
}

void mod_report_failure(const char* entry, std::string_view message) {
  const std::string shown = mod_printable(message);
  std::fprintf(stderr, "mods: %s failed: %s\n", entry ? entry : "", shown.c_str());
  std::fflush(stderr);
  std::string text = "Mods are unavailable: ";
  text.append(message);
  mod_runtime().last_error = std::move(text);
}

void mod_report_current_exception(const char* entry) {
  try {
    throw;
  } catch (const std::exception& e) {
    mod_report_failure(entry, e.what());
  } catch (...) {
    mod_report_failure(entry, "unknown exception");
  }
}
