// The solar sensor's settings of a handheld title that offers one: live sunlight by postal code
// and country, or a fixed level. Each setter does nothing unless the title offers the sensor.
#pragma once

struct ZivoModel;

void zivo_solar_set_postal_code(ZivoModel* m, const char* text);   // trimmed, at most 15 characters
void zivo_solar_set_country_code(ZivoModel* m, const char* text);  // trimmed, at most 7 characters
void zivo_solar_set_fixed(ZivoModel* m, int fixed);                 // any non-zero: 1
void zivo_solar_set_level(ZivoModel* m, int level);                 // 0..8
void zivo_solar_set_irradiance(ZivoModel* m, int watts);            // 300..1200 W/m2
// The irradiance the slider shows: the stored value, or 900 when it is 0 or less.
int zivo_solar_irradiance_shown(const ZivoModel* m);
