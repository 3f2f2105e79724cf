// The built-in "snes-hd-mode7" package on the launcher's Mods page: its eleven entries take the
// place of the provider's package and feature counts, getters, option getters, enables, option
// setters and commit, show the package (and its one feature "gpu-mode7") after the provider's own,
// and hand every other package to the provider. Its options are the Mode7Scale and
// Mode7Supersample settings; enabling it sets Mode7Enabled.
#pragma once
#include <cstdint>

struct HostProviderTable;
struct ProviderOptionInfo;

// VIEW becomes SAVED with the eleven entries replaced; the entries forward to SAVED, which must
// stay in place while the launcher uses VIEW.
void hd_mode7_interpose(const HostProviderTable* saved, HostProviderTable* view);
// Option row INDEX (0 "scale", 1 "supersample") with the current values; 0 for other indices.
int hd_mode7_option_row(int index, unsigned scale, unsigned supersample, ProviderOptionInfo* out);
