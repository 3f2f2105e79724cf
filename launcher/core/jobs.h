// The launcher's background jobs: one job at a time (generate sources, rebuild, install the tool
// chain, optimise FMV playback, prepare a BIOS, import mod content) on a worker thread, so the
// window keeps drawing. One global record guarded by one lock; the UI thread arms it through the
// starters, polls it once a frame and applies the result to the model.
#pragma once
#include "launcher/core/model.h"

#include <cstdint>

enum ZivoJobKind : int32_t {
  kJobPrepare = 0,
  kJobRebuild = 1,
  kJobToolchain = 2,
  kJobFmvOptimize = 3,
  kJobBiosPrepare = 5,
  kJobContentImport = 6,
};

struct ZivoJob {
  ZivoModel* model;
  char input_path[512];
  char output_path[512];
  char error[256];
  char status[256];
  char toolchain_zip[512];
  char import_package[96];
  char import_feature[96];
  char import_resource[96];
  char import_path[1024];
  float progress;
  int32_t kind;
  int32_t toolchain_mode;  // 0 from the zip, 1 download, 2 download an update
  int32_t success;
  int32_t start_pending;
  int32_t done;
  int32_t updated;
};

// The worker.
void zivo_job_arm(ZivoModel* m, int32_t kind, const char* input_path);
int zivo_job_start(ZivoModel* m);
int32_t zivo_job_progress(void* job, float fraction, const char* text);
void zivo_job_thread_main(ZivoJob* job);
void zivo_job_poll(ZivoModel* m);
void zivo_job_start_queued(ZivoModel* m);

// The starters.
void zivo_start_prepare_job(ZivoModel* m);
void zivo_start_disc_prepare(ZivoModel* m, const char* path);
// The first-run setup's BIOS rebuild: the prepare job for a BIOS the build was not made with, once
// the BIOS, the game file and the disc set allow it.
void zivo_start_bios_rebuild(ZivoModel* m);
void zivo_start_rebuild_job(ZivoModel* m);
void zivo_start_toolchain_job(ZivoModel* m);
void zivo_start_fmv_optimize_job(ZivoModel* m);
void zivo_start_resource_import(ZivoModel* m, const char* package_id, const char* feature_id,
                                const char* resource_id, const char* resource_path);

// Gates.
// A game file is selected and could be read (its size is known).
bool zivo_game_file_readable(const ZivoModel* m);
bool zivo_build_generated(const ZivoModel* m);
bool zivo_bios_needs_rebuild(const ZivoModel* m);
const char* zivo_bios_prepare_refusal(const ZivoModel* m);

// The first-run setup's decisions (its drawing lives with the window).
bool zivo_toolchain_step_ready(const ZivoModel* m);
bool zivo_setup_can_finish(const ZivoModel* m);
void zivo_setup_finish(ZivoModel* m);
void zivo_toolchain_keep_current(ZivoModel* m);
bool zivo_toolchain_update_pending(const ZivoModel* m);

// Tests: a copy of the record under its lock, waiting up to MS milliseconds for the worker to
// finish; and a forced thread-start failure.
bool zivo_job_wait_done(int ms);
ZivoJob zivo_job_snapshot();
void zivo_job_fail_next_start_for_tests(bool fail);
