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

std::string mod_printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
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
