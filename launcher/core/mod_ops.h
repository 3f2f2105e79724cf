// The launcher's side of the mod service: which features and packages may be shown and how they
// are searched and ordered, the operations on them (one feature, all of them, an install), and how
// PLAY hands the selection to the service: a commit at once, or a preparation job that runs the
// service's commit on a worker thread with progress and cancel while the window keeps drawing.
#pragma once
#include "launcher/core/model.h"
#include "mods/launcher_provider.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// Which features and packages are shown, searched and ordered.
bool zivo_mod_feature_locked(const LauncherProvider* p, const ProviderFeatureInfo* f);
bool zivo_mod_feature_usable(const LauncherProvider* p, const ProviderFeatureInfo* f);
int zivo_mod_usable_feature_count(const LauncherProvider* p);
bool zivo_mod_package_usable(const LauncherProvider* p, const char* package_id);
bool zivo_mod_feature_matches(const char* search, const ProviderFeatureInfo* f);
bool zivo_mod_package_matches(const char* search, const ProviderPackageInfo* p);
struct ZivoFeatureEntry {
  int32_t index;
  ProviderFeatureInfo info;
};
bool zivo_mod_feature_less(const ZivoFeatureEntry& a, const ZivoFeatureEntry& b);

// Mod options may be changed now (no disc check closed the launcher, no job runs, and on a disc
// platform the selected disc was accepted).
bool zivo_mod_options_editable(const ZivoModel* m);

// Operations.
void zivo_mod_error_status(ZivoModel* m);
// The same for a change the service refused (an option, a switch, a selection): the window also
// shows the reason until the player dismisses it, and the control keeps the service's value.
void zivo_mod_change_refused(ZivoModel* m);
bool zivo_mod_set_feature_enabled(ZivoModel* m, const ProviderFeatureInfo* f, bool on);
bool zivo_mod_disable_all(ZivoModel* m);
void zivo_mod_install_done(ZivoModel* m, const LauncherProvider* p, const char* path);
bool zivo_mod_commit_selection(ZivoModel* m);
void zivo_mod_apply_before_play(ZivoModel* m);

// The launch-preparation job: one record while the UI loop runs.
struct ZivoPrepareJob {
  std::thread worker;
  std::atomic<uint8_t> done{0}, cancel{0};
  std::mutex lock;
  float fraction = -1;       // under the lock
  char progress_text[1024];  // under the lock
  uint8_t running = 0, start_pending = 0, success = 0;
  int32_t (*commit)(void*, const char*) = nullptr;
  int32_t (*commit_progress)(void*, const char*, ProgressFn, void*) = nullptr;
  const char* (*error_text)(void*) = nullptr;
  void* user = nullptr;
  std::string path;
  char error[1024];  // written by the worker
  const LauncherProvider* armed_provider = nullptr;
  std::string armed_path;
  void* context = nullptr;
  uint8_t armed = 0, play_after = 0, failed = 0;
  char last_error[1024];  // written on the UI thread
  ZivoPrepareJob() { progress_text[0] = error[0] = last_error[0] = 0; }
};

// The UI loop's record (null outside the loop).
void zivo_prepare_job_publish(ZivoPrepareJob* job);
ZivoPrepareJob* zivo_prepare_job_current();

bool zivo_prepare_job_begin(ZivoPrepareJob* job, const LauncherProvider* p, const char* path, void* context);
bool zivo_prepare_job_context(ZivoPrepareJob* job, const LauncherProvider* p, void** context);
int zivo_prepare_job_check(ZivoPrepareJob* job, const LauncherProvider* p, const char* path, bool play_after);
bool zivo_prepare_job_start_commit(ZivoPrepareJob* job, int32_t (*commit)(void*, const char*),
                                   const char* (*error_text)(void*), void* user, const char* path,
                                   int32_t (*commit_progress)(void*, const char*, ProgressFn, void*));
void zivo_prepare_job_start_thread(ZivoPrepareJob* job);
int32_t zivo_prepare_job_progress(void* job, float fraction, const char* text);
void zivo_mod_operation_body(ZivoPrepareJob* job);

// What the UI loop does with the job each frame: before drawing, a finished job is joined and its
// result applied; after drawing, background arming (when IDLE: nothing active, no popup) and the
// deferred thread start.
void zivo_prepare_job_frame_begin(ZivoModel* m, ZivoPrepareJob* job, bool close_requested);
void zivo_prepare_job_frame_end(ZivoModel* m, ZivoPrepareJob* job, bool idle);
