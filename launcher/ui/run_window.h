// The launcher's entry from the desktop host: runs the whole launcher on the calling thread.
#pragma once
#include "host/startup/launcher_records.h"

#include <cstddef>

int zivo_run_window(const char* title, ZivoHostSettings* settings, const ZivoDescriptor* descriptor,
                    const char* reserved, const char* initial_path, char* out_path, size_t out_size);
