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
  const auto escape = [&out](unsigned char b) {
    out += "\\x";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      escape(b);
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      // U+0080 to U+009F: the C1 controls (a terminal reads U+009B as the start of a command).
      escape(b);
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out.push_back(text[i]);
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
