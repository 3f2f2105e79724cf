/*
 * Runs one background job at a time for the launcher and carries its outcome back into the model.
 * A starter checks the model's gates, arms the single global ZivoJob record with a kind and an
 * input path, mirrors the start in the model through mark_started and spawns a detached worker
 * thread. The worker calls the model's hook for that kind, reports progress through
 * zivo_job_progress and sets done under the lock. Each frame zivo_job_poll copies progress into
 * the model; once the job is done it takes the result under the lock and lets finish apply it.
 * Content imports are armed with a pending start instead, which zivo_job_start_queued launches on
 * a later call.
 */
#include "launcher/core/jobs.h"

#include "launcher/core/bios.h"
#include "launcher/core/profiles.h"

#include "host/config/text_helpers.h"
#include "mods/launcher_provider.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The one record shared by the UI thread and the worker. Its model field names the model that owns
// the current job; it is cleared when the result is taken or the thread fails to start, so later
// polls ignore the record.
ZivoJob g_job;
// Taken by arming, progress reports, the worker's final done flag, polling and the test helpers.
std::mutex g_lock;
// Makes the next zivo_job_start skip creating the thread and take its failure path; that call
// resets it.
bool g_fail_next_start = false;

// Turns a null or empty model text into the built-in wording, so texts the model leaves unset
// still show something.
const char* or_text(const char* title_text, const char* fallback) {
  return title_text && *title_text ? title_text : fallback;
}

// A started job: the model's mirror armed with its title and status.
void mark_started(ZivoModel* m, const char* title, const char* status) {
  m->job_running = 1;
  m->job_spinner = 0;
  // -1 means the fraction is unknown; zivo_job_poll replaces it only with a reported progress of
  // zero or more.
  m->job_fraction = -1;
  m->job_error[0] = 0;
  // A null title keeps the current one, which the rebuild chained after a prepare relies on; an
  // empty string clears it.
  if (title) text_copy(m->job_title, sizeof m->job_title, title);
  text_copy(m->job_status, sizeof m->job_status, status);
}

// The setup reopens on its files page after a job started from it, or when the title needs it.
void setup_return_rule(ZivoModel* m) {
  if (m->setup_return || m->setup_required) {
    m->setup_needed = 1;
    m->setup_ok = 1;
  }
  // The return request is used up on every path, so it only affects the job it was set for.
  m->setup_return = 0;
}

// Applies a finished job's result to the model on the UI thread, by kind. For rebuild, FMV and
// prepare jobs, success also needs a non-empty output path; an empty output goes down the failure
// path. Failures undo the pending BIOS switch and let setup_return_rule decide whether setup
// reopens. A hook's error text is shown only when it is non-empty.
void finish(ZivoModel* m, int32_t kind, int32_t success, const char* output, const char* error) {
  switch (kind) {
    case kJobContentImport:
      // An import reports only through mods_status, so the job title and status are cleared rather
      // than left showing the import.
      m->job_title[0] = m->job_status[0] = 0;
      text_copy(m->mods_status, sizeof m->mods_status,
                success ? "Content imported. Changes apply on PLAY."
                        : or_text(error, "Content import failed; previous selection retained."));
      return;
    case kJobToolchain:
      m->job_title[0] = 0;
      if (success) {
        // A finished install marks the tools ready and withdraws any update offer, so
        // zivo_toolchain_update_pending becomes false.
        m->toolchain_ready = 1;
        m->toolchain_update = 0;
        m->toolchain_keep_current = 0;
        m->setup_ok = 1;
        m->job_error[0] = 0;
        text_copy(m->job_status, sizeof m->job_status, "Build tools ready \u2014 continue with BIOS and disc.");
      } else {
        m->job_status[0] = 0;
        text_copy(m->job_error, sizeof m->job_error, or_text(error, "Toolchain install failed."));
      }
      return;
    case kJobBiosPrepare:
      m->job_title[0] = 0;
      if (success) {
        // The BIOS switch is kept before the status is refreshed, and bios_ready_text is read
        // after the refresh.
        zivo_keep_bios_switch(m);
        zivo_refresh_bios_status(m);
        m->job_error[0] = 0;
        text_copy(m->job_status, sizeof m->job_status, or_text(m->bios_ready_text, "BIOS ready."));
      } else {
        zivo_undo_bios_switch(m);
        m->job_status[0] = 0;
        text_copy(m->job_error, sizeof m->job_error, or_text(error, "BIOS prepare failed."));
      }
      setup_return_rule(m);
      return;
    case kJobRebuild:
    case kJobFmvOptimize: {
      bool fmv = kind == kJobFmvOptimize;
      // The output is the path the launcher relaunches; it is stored before anything else so the
      // restart below has it.
      if (success && output[0]) {
        text_copy(m->relaunch_target, sizeof m->relaunch_target, output);
        zivo_keep_bios_switch(m);
        m->setup_return = 0;
        zivo_save_cached_paths(m);
        m->sources_generated = 1;
        text_copy(m->job_status, sizeof m->job_status,
                  fmv ? or_text(m->fmv_done_text, "FMV optimize complete.")
                      : or_text(m->build_finished_text, "Build complete."));
        m->job_error[0] = 0;
        // With restart_after_build the success text is replaced and the action asks the window to
        // rebuild; the result is still saved above.
        if (m->restart_after_build) {
          text_copy(m->job_status, sizeof m->job_status,
                    fmv ? "FMV optimize complete \u2014 restarting\u2026" : "Build complete \u2014 restarting\u2026");
          m->action = kZivoActionRebuild;
        }
        return;
      }
      zivo_undo_bios_switch(m);
      m->job_status[0] = 0;
      text_copy(m->job_error, sizeof m->job_error, or_text(error, fmv ? "FMV optimize failed." : "Rebuild failed."));
      setup_return_rule(m);
      return;
    }
    default:
      // A prepare job's output becomes the selected game file.
      if (success && output[0]) {
        zivo_select_game_file(m, output);
        m->job_error[0] = 0;
        // The rebuild starts straight from this finish while job_running is already clear; the
        // BIOS switch and setup_return are left for the rebuild's own finish to settle.
        if (m->rebuild_after_generate && m->rebuild_hook) {
          text_copy(m->job_status, sizeof m->job_status,
                    or_text(m->sources_ready_text, "Sources ready \u2014 starting build\u2026"));
          zivo_start_rebuild_job(m);
          return;
        }
        zivo_keep_bios_switch(m);
        m->setup_return = 0;
        m->sources_generated = 1;
        text_copy(m->job_status, sizeof m->job_status, or_text(m->sources_ready_text, "Disc ready."));
        return;
      }
      zivo_undo_bios_switch(m);
      m->job_status[0] = 0;
      text_copy(m->job_error, sizeof m->job_error, or_text(error, "Disc prepare failed."));
      setup_return_rule(m);
      return;
  }
}

}  // namespace

// Clears the whole record under the lock, so done, success, output and import fields of the
// previous job cannot carry over; progress starts at -1, unknown.
void zivo_job_arm(ZivoModel* m, int32_t kind, const char* input_path) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_job = ZivoJob{};
  g_job.model = m;
  g_job.kind = kind;
  g_job.progress = -1;
  text_copy(g_job.input_path, sizeof g_job.input_path, input_path);
}

// Launches the worker on the armed record and returns 1. If the thread cannot be created
// (std::thread throws std::system_error) or the test flag is set, it clears g_job.model so polls
// ignore the record, ends the model's running state and writes the error. The test flag is cleared
// on every call, so it affects one start only.
int zivo_job_start(ZivoModel* m) {
  bool started = false;
  if (!g_fail_next_start) {
    try {
      std::thread(zivo_job_thread_main, &g_job).detach();
      started = true;
    } catch (const std::system_error&) {
    }
  }
  g_fail_next_start = false;
  if (started) return 1;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_job.model = nullptr;
  }
  m->job_running = 0;
  text_copy(m->job_error, sizeof m->job_error, "Failed to start prepare thread.");
  m->job_status[0] = 0;
  return 0;
}

// Handed to the hooks as a plain callback with the record as its opaque pointer. It stores the
// fraction as given, keeps the earlier status when the text is empty, and flags updated for the
// next poll. It always returns 1, so the hooks are never told to stop from here.
int32_t zivo_job_progress(void* job, float fraction, const char* text) {
  auto* j = static_cast<ZivoJob*>(job);
  if (!j) return 1;
  std::lock_guard<std::mutex> hold(g_lock);
  j->progress = fraction;
  if (text && *text) text_copy(j->status, sizeof j->status, text);
  j->updated = 1;
  return 1;
}

// The worker touches only the record: its buffers are written before DONE is set under the lock,
// and the UI thread reads them only after it saw DONE.
void zivo_job_thread_main(ZivoJob* job) {
  // The model is read once at the start; each case checks it for null before reaching its hooks.
  ZivoModel* m = job->model;
  job->success = 0;
  job->output_path[0] = job->error[0] = 0;
  // Set when the model has no hook for this kind. It is written into error after the switch, in
  // place of the hook's error.
  const char* missing = nullptr;
  switch (job->kind) {
    case kJobRebuild:
      if (m && m->rebuild_hook)
        job->success = m->rebuild_hook(job->input_path, job->output_path, sizeof job->output_path, job->error,
                                       sizeof job->error, zivo_job_progress, job) != 0;
      else
        missing = "No rebuild callback.";
      break;
    case kJobToolchain:
      if (m && m->toolchain_install_hook) {
        job->success = m->toolchain_install_hook(job->toolchain_mode, job->toolchain_zip[0] ? job->toolchain_zip : nullptr,
                                                 job->error, sizeof job->error, zivo_job_progress, job) != 0;
        // The install hook yields no path, so a success writes "ok" to leave the output non-empty.
        if (job->success) text_copy(job->output_path, sizeof job->output_path, "ok");
      } else {
        missing = "No toolchain ensure callback.";
      }
      break;
    case kJobFmvOptimize:
      if (m && m->fmv_optimize_hook)
        job->success = m->fmv_optimize_hook(job->input_path, job->output_path, sizeof job->output_path, job->error,
                                            sizeof job->error, zivo_job_progress, job) != 0;
      else
        missing = "No PGO optimize callback.";
      break;
    case kJobBiosPrepare:
      if (m && m->bios_prepare_hook)
        job->success = m->bios_prepare_hook(job->input_path, job->error, sizeof job->error, zivo_job_progress, job) != 0;
      else
        missing = "No BIOS prepare callback.";
      break;
    case kJobContentImport: {
      // The import arguments are the fields zivo_start_resource_import copied into the record.
      const LauncherProvider* p = m ? m->mods : nullptr;
      if (p && p->resource_import)
        job->success = p->resource_import(p->user_data, job->import_package, job->import_feature, job->import_resource,
                                          job->import_path, job->input_path, zivo_job_progress, job, job->error,
                                          sizeof job->error);
      break;
    }
    default:
      // The hook with progress wins. The plain hook reports nothing, so the model keeps fraction
      // -1 and the status set when the job started.
      if (m && m->prepare_hook)
        job->success = m->prepare_hook(job->input_path, job->output_path, sizeof job->output_path, job->error,
                                       sizeof job->error, zivo_job_progress, job) != 0;
      else if (m && m->prepare_hook_plain)
        job->success = m->prepare_hook_plain(job->input_path, job->output_path, sizeof job->output_path, job->error,
                                             sizeof job->error) != 0;
      else
        missing = "No prepare callback.";
      break;
  }
  if (missing) text_copy(job->error, sizeof job->error, missing);
  // done is set last and under the lock, after success, output and error are written, so a poll
  // that sees done can copy them whole.
  std::lock_guard<std::mutex> hold(g_lock);
  job->done = 1;
}

// Called once a frame on the UI thread. The spinner advances 0.02 per call and wraps to 0 once
// above 1, so it cycles in about 50 polls.
void zivo_job_poll(ZivoModel* m) {
  if (!m->job_running) return;
  m->job_spinner += 0.02f;
  if (m->job_spinner > 1) m->job_spinner = 0;
  int32_t success, kind;
  char output[512], error[256];
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Only progress for the record this model owns is applied; updated is cleared so the same
    // report is copied once.
    if (g_job.model == m && g_job.updated) {
      if (g_job.progress >= 0) m->job_fraction = g_job.progress;
      if (g_job.status[0]) text_copy(m->job_status, sizeof m->job_status, g_job.status);
      g_job.updated = 0;
    }
    // The result is copied into locals and the model cleared under the lock, so it is taken
    // exactly once. finish runs outside the lock because it may chain zivo_start_rebuild_job,
    // whose arming takes the same lock.
    if (!g_job.done || g_job.model != m) return;
    success = g_job.success;
    kind = g_job.kind;
    // The local buffers match the record's 512 and 256 byte fields, so each memcpy copies the
    // whole field.
    memcpy(output, g_job.output_path, sizeof output);
    memcpy(error, g_job.error, sizeof error);
    g_job.model = nullptr;
  }
  // Running is cleared before finish, and a chained rebuild sets it again through mark_started.
  m->job_running = 0;
  m->job_fraction = -1;
  finish(m, kind, success, output, error);
}

// Starts an import armed by zivo_start_resource_import, only for the owning model. Clearing
// start_pending under the lock before starting means a second call cannot launch it twice. A
// failed start is copied into mods_status, where import messages appear.
void zivo_job_start_queued(ZivoModel* m) {
  bool pending;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    pending = g_job.model == m && g_job.start_pending;
    if (pending) g_job.start_pending = 0;
  }
  if (pending && !zivo_job_start(m)) text_copy(m->mods_status, sizeof m->mods_status, m->job_error);
}

// Checks in order: tools present; a BIOS prepare, which wins whenever a hook and a BIOS path
// exist; tool readiness; then a selected game and a prepare hook. Each refusal settles
// setup_return so a stale request does not linger. Cached paths are saved before the prepare job
// is armed.
void zivo_start_prepare_job(ZivoModel* m) {
  if (m->job_running) return;
  if (!m->toolchain_present) {
    m->setup_return = 0;
    return;
  }
  m->setup_needed = 0;
  m->bios_prompt_open = 0;
  if (m->bios_prepare_hook && m->settings.bios_path[0]) {
    zivo_job_arm(m, kJobBiosPrepare, m->settings.bios_path);
    mark_started(m, or_text(m->bios_prepare_title, "Prepare this BIOS"),
                 or_text(m->bios_prepare_status, "Compiling your BIOS for this build\u2026"));
    zivo_job_start(m);
    return;
  }
  if (m->toolchain_hooks) {
    // The environment check can mark the tools ready without running an install.
    if (m->toolchain_env_ok_hook && m->toolchain_env_ok_hook(m)) m->toolchain_ready = 1;
    if (!m->toolchain_ready) {
      // Missing tools reopen setup with setup_ok 0, while a missing game file below reopens it
      // with setup_ok 1.
      if (m->setup_return || m->setup_required) {
        m->setup_needed = 1;
        m->setup_ok = 0;
      }
      m->setup_return = 0;
      return;
    }
  }
  if (!m->game_selected || !m->game_path[0] || (!m->prepare_hook && !m->prepare_hook_plain)) {
    m->setup_needed = 1;
    m->setup_ok = 1;
    m->setup_return = 0;
    return;
  }
  zivo_save_cached_paths(m);
  zivo_job_arm(m, kJobPrepare, m->game_path);
  mark_started(m, "", or_text(m->generating_status, "Preparing disc image\u2026"));
  zivo_job_start(m);
}

void zivo_start_disc_prepare(ZivoModel* m, const char* path) {
  if (m->job_running || (!m->prepare_hook && !m->prepare_hook_plain) || !path || !*path) return;
  // The path is selected only when no game is selected or it differs, so preparing the current
  // game does not select it again.
  if (!m->game_selected || strcmp(m->game_path, path) != 0) zivo_select_game_file(m, path);
  zivo_save_cached_paths(m);
  zivo_job_arm(m, kJobPrepare, path);
  mark_started(m, "", or_text(m->generating_status, "Preparing disc image\u2026"));
  zivo_job_start(m);
}

// Has no gates of its own; finish calls it after a prepare that asks for a rebuild.
void zivo_start_rebuild_job(ZivoModel* m) {
  zivo_job_arm(m, kJobRebuild, m->game_path);
  mark_started(m, nullptr, or_text(m->rebuild_status, "Building game\u2026"));
  zivo_job_start(m);
}

bool zivo_toolchain_update_pending(const ZivoModel* m) { return m->toolchain_update && !m->toolchain_keep_current; }

// Without toolchain hooks the tools count as ready. Existing or environment-approved tools with no
// pending update need no job. Otherwise the mode is 0 for a zip, 1 for a download and 2 for an
// update download: with auto download on and an update pending, mode is 2 and the title reads
// "Updating build tools…".
void zivo_start_toolchain_job(ZivoModel* m) {
  if (m->job_running) return;
  if (!m->toolchain_hooks) {
    m->toolchain_ready = 1;
    m->setup_ok = 1;
    return;
  }
  bool update = zivo_toolchain_update_pending(m);
  if ((m->toolchain_ready || (m->toolchain_env_ok_hook && m->toolchain_env_ok_hook(m))) && !update) {
    m->toolchain_ready = 1;
    m->setup_ok = 1;
    m->job_error[0] = 0;
    text_copy(m->job_status, sizeof m->job_status, "Using existing portable toolchain.");
    return;
  }
  if (!m->toolchain_install_hook) {
    text_copy(m->job_error, sizeof m->job_error, "Toolchain install is not available in this build.");
    return;
  }
  if (!m->toolchain_auto_download && !m->toolchain_zip_path[0]) {
    text_copy(m->job_error, sizeof m->job_error, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    return;
  }
  zivo_job_arm(m, kJobToolchain, "");
  // Set after zivo_job_arm because arming clears the record.
  g_job.toolchain_mode = !m->toolchain_auto_download ? 0 : (update ? 2 : 1);
  if (!m->toolchain_auto_download) text_copy(g_job.toolchain_zip, sizeof g_job.toolchain_zip, m->toolchain_zip_path);
  const char* status = !m->toolchain_auto_download ? "Installing toolchain from zip\u2026"
                       : update                    ? "Downloading toolchain update\u2026"
                                                   : "Downloading portable cmake/clang\u2026";
  mark_started(m, update ? "Updating build tools\u2026" : "Installing build tools\u2026", status);
  zivo_job_start(m);
}

void zivo_start_fmv_optimize_job(ZivoModel* m) {
  if (m->job_running || !m->fmv_optimize_hook) return;
  // The confirmation is closed even when no game is selected and no job starts.
  m->confirm_fmv_optimize = 0;
  if (!m->game_path[0]) {
    text_copy(m->job_error, sizeof m->job_error, "Select a disc image before optimizing FMV.");
    return;
  }
  zivo_job_arm(m, kJobFmvOptimize, m->game_path);
  mark_started(m, "Optimize FMV Playback",
               or_text(m->fmv_status, "Optimizing FMV (instrument \u2192 train \u2192 rebuild)\u2026"));
  zivo_job_start(m);
}

void zivo_start_resource_import(ZivoModel* m, const char* package_id, const char* feature_id,
                                const char* resource_id, const char* resource_path) {
  if (m->job_running || !m->mods || !m->mods->resource_import) return;
  // A prepared ROM, when set, is imported from instead of the raw game path.
  const char* source = m->settings.prepared_rom_path[0] ? m->settings.prepared_rom_path : m->game_path;
  if (!source[0]) {
    text_copy(m->mods_status, sizeof m->mods_status, "Select your game image before importing content.");
    return;
  }
  // The limits follow the record's buffers: ids below 96 bytes, the resource path below 1024 and
  // the source below 512, each leaving room for the terminating zero.
  if (!package_id || !feature_id || !resource_id || !resource_path || !*resource_path || strlen(package_id) >= 96 ||
      strlen(feature_id) >= 96 || strlen(resource_id) >= 96 || strlen(resource_path) >= 1024 ||
      strlen(source) >= 512) {
    text_copy(m->mods_status, sizeof m->mods_status, "The selected resource path is too long or invalid.");
    return;
  }
  zivo_job_arm(m, kJobContentImport, source);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    text_copy(g_job.import_path, sizeof g_job.import_path, resource_path);
    text_copy(g_job.import_package, sizeof g_job.import_package, package_id);
    text_copy(g_job.import_feature, sizeof g_job.import_feature, feature_id);
    text_copy(g_job.import_resource, sizeof g_job.import_resource, resource_id);
    // The thread is not started here; zivo_job_start_queued starts it later. mark_started sets
    // job_running at once, so other starters refuse in the meantime.
    g_job.start_pending = 1;
  }
  mark_started(m, "Importing game content", "Checking your files and preparing content...");
}

bool zivo_game_file_readable(const ZivoModel* m) {
  // A size text of "--" counts as a file that could not be read.
  return m->game_selected && m->game_path[0] && strcmp(m->game_size_text, "--") != 0;
}

bool zivo_build_generated(const ZivoModel* m) {
  return m->toolchain_present && !m->setup_required && (m->prepare_hook || m->prepare_hook_plain);
}

// With a BIOS prepare hook only the BIOS gates apply. Without one the rebuild goes through the
// disc prepare, so the game file, every disc of a set and a disc verdict other than 0 or 3 are
// also needed.
void zivo_start_bios_rebuild(ZivoModel* m) {
  if (!m->toolchain_present || !m->bios_required || !m->settings.bios_path[0] || !m->bios_needs_rebuild ||
      m->job_running)
    return;
  if (!m->bios_prepare_hook) {
    if (!m->prepare_hook && !m->prepare_hook_plain) return;
    if (!m->game_selected || !m->game_path[0] || strcmp(m->game_size_text, "--") == 0) return;
    if (m->disc_set && m->disc_count >= 2 && zivo_discs_located(m) < m->disc_count) return;
    if (m->profile && m->profile->disc_based && (m->disc_verdict == 0 || m->disc_verdict == 3)) return;
  }
  // When setup is open, setup_return makes setup_return_rule reopen it after the job.
  if (m->setup_needed) m->setup_return = 1;
  zivo_start_prepare_job(m);
}

bool zivo_bios_needs_rebuild(const ZivoModel* m) {
  return m->toolchain_present && m->bios_required && m->settings.bios_path[0] && m->bios_needs_rebuild;
}

// Returns null when no rebuild is needed or one may start; otherwise the first reason, checked in
// the order zivo_start_bios_rebuild uses.
const char* zivo_bios_prepare_refusal(const ZivoModel* m) {
  if (!zivo_bios_needs_rebuild(m)) return nullptr;
  if (m->job_running) return "Wait for the current job to finish";
  if (m->bios_prepare_hook) return nullptr;
  if (!m->prepare_hook && !m->prepare_hook_plain) return "Generate is unavailable (project/SDK not found)";
  if (!zivo_game_file_readable(m)) return "Select a disc image first";
  if (m->disc_set && m->disc_count > 0 && zivo_discs_located(m) < m->disc_count) return "Locate every disc of the set first";
  if (m->profile && m->profile->disc_based && (m->disc_verdict == 0 || m->disc_verdict == 3))
    return "Disc image not accepted";
  return nullptr;
}

bool zivo_toolchain_step_ready(const ZivoModel* m) {
  if (!m->toolchain_hooks) return true;
  if (m->job_running) return false;
  // The step can go on when the tools are ready with no pending update, or when an install can run
  // from a download or a chosen zip.
  return (m->toolchain_ready && !zivo_toolchain_update_pending(m)) || m->toolchain_auto_download ||
         m->toolchain_zip_path[0];
}

bool zivo_setup_can_finish(const ZivoModel* m) {
  if (m->job_running || !m->game_selected || !m->game_path[0]) return false;
  if (m->bios_required && !m->bios_ready) return false;
  if (m->setup_required && !m->sources_generated) return false;
  // Multi-disc games need every disc located; the count comes from zivo_disc_count.
  if (zivo_disc_count(m) >= 2 && zivo_discs_located(m) < zivo_disc_count(m)) return false;
  if (m->profile && m->profile->disc_based && (m->disc_verdict == 0 || m->disc_verdict == 3)) return false;
  return true;
}

void zivo_setup_finish(ZivoModel* m) {
  if (!zivo_setup_can_finish(m)) return;
  zivo_save_cached_paths(m);
  m->setup_needed = 0;
  m->job_status[0] = m->job_error[0] = 0;
}

void zivo_toolchain_keep_current(ZivoModel* m) {
  // Only meaningful while ready tools have an update on offer; afterwards
  // zivo_toolchain_update_pending reports false.
  if (!m->toolchain_hooks || !m->toolchain_ready || !m->toolchain_update) return;
  m->toolchain_keep_current = 1;
  m->setup_ok = 1;
  m->job_error[0] = 0;
  text_copy(m->job_status, sizeof m->job_status, "Keeping current toolchain \u2014 continue with BIOS and disc.");
}

// Checks done under the lock every 5 ms until the time runs out, then once more, so a zero or
// negative wait still reports the current state.
bool zivo_job_wait_done(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      if (g_job.done) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard<std::mutex> hold(g_lock);
  return g_job.done != 0;
}

ZivoJob zivo_job_snapshot() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_job;
}

void zivo_job_fail_next_start_for_tests(bool fail) { g_fail_next_start = fail; }
