/*
 * Stores the solar sensor settings in the model, each setter doing nothing unless gate_solar is
 * set. Text is trimmed of spaces and tabs and cut to a length, and numbers are clamped to their
 * ranges; the irradiance reader skips that check.
 */
#include "launcher/core/solar.h"

#include "launcher/core/model.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void store_trimmed(char* out, size_t capacity, const char* text, size_t limit) {
  std::string t = text ? text : "";
  size_t a = t.find_first_not_of(" \t");
  size_t b = t.find_last_not_of(" \t");
  // For " 12345\t", a is 1 and b is 5, giving "12345"; null or all-blank text stores an empty
  // string.
  t = a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  if (t.size() > limit) t.resize(limit);
  // snprintf also cuts at capacity - 1, so the shorter of that and LIMIT bounds what is stored.
  snprintf(out, capacity, "%s", t.c_str());
}

}  // namespace

void zivo_solar_set_postal_code(ZivoModel* m, const char* text) {
  if (!m->gate_solar) return;
  store_trimmed(m->settings.solar_postal_code, sizeof m->settings.solar_postal_code, text, 15);
}

void zivo_solar_set_country_code(ZivoModel* m, const char* text) {
  if (!m->gate_solar) return;
  store_trimmed(m->settings.solar_country_code, sizeof m->settings.solar_country_code, text, 7);
}

void zivo_solar_set_fixed(ZivoModel* m, int fixed) {
  if (m->gate_solar) m->settings.solar_fixed = fixed ? 1 : 0;
}

void zivo_solar_set_level(ZivoModel* m, int level) {
  if (m->gate_solar) m->settings.solar_level = level < 0 ? 0 : (level > 8 ? 8 : level);
}

void zivo_solar_set_irradiance(ZivoModel* m, int watts) {
  // For example, 250 is stored as 300 and 5000 as 1200.
  if (m->gate_solar) m->settings.solar_irradiance = watts < 300 ? 300 : (watts > 1200 ? 1200 : watts);
}

int zivo_solar_irradiance_shown(const ZivoModel* m) {
  return m->settings.solar_irradiance <= 0 ? 900 : m->settings.solar_irradiance;
}
