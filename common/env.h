// Environment switches, each read once and cached for the rest of the run.
#pragma once

// The value of NAME, or null when it is not set. The pointer stays valid for the run.
const char* env_get(const char* name);
// Diagnostic switches: on when present.
bool env_present(const char* name);
// Behaviour switches: set when the value is non-empty and does not begin with "0".
bool env_switch_on(const char* name);
// Integer value of NAME, or fallback when absent or not a number.
long long env_int(const char* name, long long fallback);
// The same for switches documented as decimal: "010" is ten, "0x10" is not a number.
long long env_decimal(const char* name, long long fallback);
// Tests only: forget every cached value so the next read sees the environment again.
void env_cache_clear_for_tests();
