/*
 * Applies the launcher's mod operations to the model through its LauncherProvider: feature locking
 * and usability rules, search matching and ordering, enabling and disabling features, and
 * committing the selection before play. Commits that may take long run through a ZivoPrepareJob
 * published in g_job. zivo_mod_apply_before_play or the idle check in zivo_prepare_job_frame_end
 * arms it, zivo_prepare_job_start_commit fills it and sets start_pending, and the worker thread
 * starts at the end of that frame. zivo_prepare_job_frame_begin later joins the worker and applies
 * success, failure or cancel. Provider callbacks may throw, and their exceptions become the job's
 * error text.
 */
#include "launcher/core/mod_ops.h"

#include "host/config/text_helpers.h"
#include "launcher/core/patched_copy.h"
#include "launcher/core/profiles.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// The published prepare job. While it is null, zivo_mod_apply_before_play commits synchronously.
ZivoPrepareJob* g_job = nullptr;

constexpr const char* kFailed = "The mod operation failed.";

// An empty provider message counts as none, so callers fall back to kFailed.
const char* provider_error(const LauncherProvider* p) {
  const char* e = p && p->error ? p->error(p->user_data) : nullptr;
  return e && *e ? e : nullptr;
}

std::string lower(std::string s) {
  // The unsigned char cast keeps negative char values out of std::tolower.
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Case-insensitive substring search; an empty search matches everything.
bool contains(const char* search, const std::string& haystack) {
  if (!search || !*search) return true;
  return lower(haystack).find(lower(search)) != std::string::npos;
}

bool has_feature_slots(const LauncherProvider* p) { return p && p->feature_count && p->feature_get; }

// An exception's text, or the fallback for one without any.
void exception_text(char* out, size_t size, const char* no_text) {
  try {
    throw;
  } catch (const std::exception& e) {
    text_copy(out, size, *e.what() ? e.what() : kFailed);
  } catch (...) {
    text_copy(out, size, no_text);
  }
}

}  // namespace

bool zivo_mod_feature_locked(const LauncherProvider* p, const ProviderFeatureInfo* f) {
  return f && f->hidden_unless_on && p && p->flags.lock_hidden_features;
}

// Ordinary features are always usable. A hidden-unless-on feature is usable only if the provider
// does not lock hidden features and it is already enabled.
bool zivo_mod_feature_usable(const LauncherProvider* p, const ProviderFeatureInfo* f) {
  if (!f) return false;
  if (!f->hidden_unless_on) return true;
  return !(p && p->flags.lock_hidden_features) && f->enabled;
}

int zivo_mod_usable_feature_count(const LauncherProvider* p) {
  if (!has_feature_slots(p)) return 0;
  int n = p->feature_count(p->user_data), usable = 0;
  for (int i = 0; i < n; ++i) {
    ProviderFeatureInfo f;
    // Each record is zeroed before the provider fills it, so fields it leaves unset read as empty;
    // a slot whose get fails is skipped.
    memset(&f, 0, sizeof f);
    if (p->feature_get(p->user_data, i, &f) && zivo_mod_feature_usable(p, &f)) ++usable;
  }
  return usable;
}

// A package is usable unless every feature listed for it is locked. With locking off, or with no
// features for the package, it counts as usable; one unlocked feature is enough.
bool zivo_mod_package_usable(const LauncherProvider* p, const char* package_id) {
  if (!has_feature_slots(p) || !package_id || !p->flags.lock_hidden_features) return true;
  int n = p->feature_count(p->user_data);
  bool any = false;
  for (int i = 0; i < n; ++i) {
    ProviderFeatureInfo f;
    memset(&f, 0, sizeof f);
    if (!p->feature_get(p->user_data, i, &f) || strcmp(f.package_id, package_id) != 0) continue;
    if (!zivo_mod_feature_locked(p, &f)) return true;
    any = true;
  }
  return !any;
}

bool zivo_mod_feature_matches(const char* search, const ProviderFeatureInfo* f) {
  if (!search || !*search) return true;
  // Fields are joined with spaces and the maturity tag is appended, so searching "experimental"
  // finds maturity 1 features.
  std::string hay = std::string(f->name) + " " + f->feature_id + " " + f->group + " " + f->author + " " +
                    f->description + " " + f->package_name + " " + f->package_id + " " + f->status;
  if (f->maturity == 1) hay += " EXPERIMENTAL";
  if (f->maturity == 2) hay += " DEVELOPER";
  return contains(search, hay);
}

bool zivo_mod_package_matches(const char* search, const ProviderPackageInfo* p) {
  if (!search || !*search) return true;
  return contains(search, std::string(p->name) + " " + p->id + " " + p->author + " " + p->description);
}

// Orders by group, then name, package id and feature id; entries equal in all four give false, as
// a sort comparator needs.
bool zivo_mod_feature_less(const ZivoFeatureEntry& a, const ZivoFeatureEntry& b) {
  const char* as[4] = {a.info.group, a.info.name, a.info.package_id, a.info.feature_id};
  const char* bs[4] = {b.info.group, b.info.name, b.info.package_id, b.info.feature_id};
  for (int i = 0; i < 4; ++i) {
    int c = strcmp(as[i], bs[i]);
    if (c) return c < 0;
  }
  return false;
}

bool zivo_mod_options_editable(const ZivoModel* m) {
  if (m->closed_by_disc_check || m->job_running) return false;
  // Disc-based profiles allow edits only with a selected game whose disc verdict is 1.
  if (m->profile && m->profile->disc_based) return m->game_selected && m->game_path[0] && m->disc_verdict == 1;
  return true;
}

void zivo_mod_error_status(ZivoModel* m) {
  const char* e = provider_error(m->mods);
  text_copy(m->mods_status, sizeof m->mods_status, e ? e : kFailed);
}

void zivo_mod_change_refused(ZivoModel* m) {
  zivo_mod_error_status(m);
  // A refused change is not shown as made: the window says why, as for the settings files.
  zivo_write_failure_show(m->mods_status);
}

// Returns true only when every gate passes and the provider accepted the change; any refusal goes
// through zivo_mod_change_refused.
bool zivo_mod_set_feature_enabled(ZivoModel* m, const ProviderFeatureInfo* f, bool on) {
  const LauncherProvider* p = m->mods;
  if (!f || !p || !p->feature_enable || !zivo_mod_options_editable(m) || !zivo_mod_feature_usable(p, f) ||
      !p->feature_enable(p->user_data, f->package_id, f->feature_id, on ? 1 : 0)) {
    zivo_mod_change_refused(m);
    return false;
  }
  return true;
}

bool zivo_mod_disable_all(ZivoModel* m) {
  const LauncherProvider* p = m->mods;
  if (!has_feature_slots(p) || !p->feature_enable) return false;
  int n = p->feature_count(p->user_data);
  // All records are read before any change, so indices and enabled states stay fixed while
  // disabling changes the provider.
  std::vector<ProviderFeatureInfo> records(n > 0 ? (size_t)n : 0);
  for (int i = 0; i < n; ++i) {
    memset(&records[i], 0, sizeof records[i]);
    if (!p->feature_get(p->user_data, i, &records[i])) {
      zivo_mod_error_status(m);
      return false;
    }
  }
  std::vector<int> turned_off;
  for (int i = 0; i < n; ++i) {
    const ProviderFeatureInfo& f = records[i];
    // Disabled and locked features are left alone.
    if (!f.enabled || zivo_mod_feature_locked(p, &f)) continue;
    if (p->feature_enable(p->user_data, f.package_id, f.feature_id, 0)) {
      turned_off.push_back(i);
      continue;
    }
    char saved[256];
    // The provider's error is saved before the restore calls, which could replace it.
    text_copy(saved, sizeof saved, provider_error(p));
    // Features already turned off are switched back in reverse order to their recorded state, so a
    // failed disable-all leaves the earlier ones on.
    for (auto it = turned_off.rbegin(); it != turned_off.rend(); ++it)
      p->feature_enable(p->user_data, records[*it].package_id, records[*it].feature_id, records[*it].enabled);
    if (saved[0]) {
      text_copy(m->mods_status, sizeof m->mods_status, saved);
      zivo_write_failure_show(saved);
    } else {
      zivo_mod_change_refused(m);
    }
    return false;
  }
  text_copy(m->mods_status, sizeof m->mods_status, "All mod features disabled. Changes apply on PLAY.");
  return true;
}

void zivo_mod_install_done(ZivoModel* m, const LauncherProvider* p, const char* path) {
  if (!path) return;
  if (p && p->install && p->install(p->user_data, path))
    text_copy(m->mods_status, sizeof m->mods_status, "Package installed. Changes apply when you press PLAY.");
  else
    zivo_mod_error_status(m);
}

bool zivo_mod_commit_selection(ZivoModel* m) {
  // A null model, or a provider without commit, counts as a successful commit.
  if (!m) return true;
  const LauncherProvider* p = m->mods;
  if (p && p->commit && !p->commit(p->user_data, zivo_launch_path(m))) {
    zivo_mod_error_status(m);
    return false;
  }
  return true;
}

void zivo_prepare_job_publish(ZivoPrepareJob* job) { g_job = job; }
ZivoPrepareJob* zivo_prepare_job_current() { return g_job; }

// Records the provider, path and context the job is armed for, which zivo_prepare_job_frame_end
// compares to decide when to check again. The try covers the string assignment.
bool zivo_prepare_job_begin(ZivoPrepareJob* job, const LauncherProvider* p, const char* path, void* context) {
  try {
    job->armed_path = path ? path : "";
    job->armed_provider = p;
    job->context = context;
    job->armed = 1;
    job->failed = 0;
    return true;
  } catch (...) {
    exception_text(job->last_error, sizeof job->last_error, kFailed);
    return false;
  }
}

// A throwing callback marks the job failed, so the idle check does not retry the same provider and
// path each frame.
bool zivo_prepare_job_context(ZivoPrepareJob* job, const LauncherProvider* p, void** context) {
  try {
    *context = p->prepare_context(p->user_data);
    return true;
  } catch (...) {
    exception_text(job->last_error, sizeof job->last_error, "The mod preparation callback raised an exception.");
    job->failed = 1;
    return false;
  }
}

// Returns 1 when the provider reports the selection ready, 2 when its answer 0 led to a queued
// commit, and 3 on failure, with the reason in last_error or error.
int zivo_prepare_job_check(ZivoPrepareJob* job, const LauncherProvider* p, const char* path, bool play_after) {
  job->last_error[0] = 0;
  try {
    int answer = p->prepare_check(p->user_data, path);
    if (answer == 1) return 1;
    if (answer == 0) {
      job->play_after = play_after;
      return zivo_prepare_job_start_commit(job, p->commit, p->error, p->user_data, path, p->commit_progress) ? 2 : 3;
    }
    const char* e = provider_error(p);
    text_copy(job->last_error, sizeof job->last_error, e ? e : kFailed);
    return 3;
  } catch (...) {
    exception_text(job->last_error, sizeof job->last_error, "The mod preparation callback raised an exception.");
    job->failed = 1;
    return 3;
  }
}

// Fills the job and sets running and start_pending; the thread itself starts at the end of the
// frame. It refuses while a commit runs or when no commit callback exists. The fraction and text
// are reset under the lock the progress callback takes.
bool zivo_prepare_job_start_commit(ZivoPrepareJob* job, int32_t (*commit)(void*, const char*),
                                   const char* (*error_text)(void*), void* user, const char* path,
                                   int32_t (*commit_progress)(void*, const char*, ProgressFn, void*)) {
  if (job->running || !commit) return false;
  try {
    job->path = path ? path : "";
  } catch (...) {
    exception_text(job->error, sizeof job->error, kFailed);
    return false;
  }
  job->commit = commit;
  job->commit_progress = commit_progress;
  job->error_text = error_text;
  job->user = user;
  job->cancel = 0;
  {
    std::lock_guard<std::mutex> hold(job->lock);
    job->fraction = -1;
    job->progress_text[0] = 0;
  }
  job->error[0] = 0;
  job->success = 0;
  job->done = 0;
  job->running = 1;
  job->start_pending = 1;
  return true;
}

// Runs on the worker. The progress-reporting commit is preferred. Error text is capped at 1023
// characters. done is read by zivo_prepare_job_frame_begin, which joins the thread before using
// the results.
void zivo_mod_operation_body(ZivoPrepareJob* job) {
  try {
    int32_t result = job->commit_progress
                         ? job->commit_progress(job->user, job->path.c_str(), zivo_prepare_job_progress, job)
                         : job->commit(job->user, job->path.c_str());
    job->success = result != 0;
    if (!job->success) {
      const char* e = job->error_text ? job->error_text(job->user) : nullptr;
      snprintf(job->error, sizeof job->error, "%.1023s", e && *e ? e : kFailed);
    }
  } catch (...) {
    job->success = 0;
    exception_text(job->error, sizeof job->error, "The mod operation raised an exception.");
  }
  job->done = 1;
}

void zivo_prepare_job_start_thread(ZivoPrepareJob* job) {
  if (job->worker.joinable()) return;  // an earlier worker is still unjoined
  // If the thread cannot be created, done is set so the next frame finishes the job as a failure,
  // with success still 0 from zivo_prepare_job_start_commit.
  job->start_pending = 0;
  try {
    job->worker = std::thread(zivo_mod_operation_body, job);
  } catch (...) {
    exception_text(job->error, sizeof job->error, kFailed);
    job->done = 1;
  }
}

int32_t zivo_prepare_job_progress(void* opaque, float fraction, const char* text) {
  auto* job = static_cast<ZivoPrepareJob*>(opaque);
  // A set cancel returns 0, asking the provider to stop; it is checked again after the update.
  if (job->cancel) return 0;
  {
    std::lock_guard<std::mutex> hold(job->lock);
    // Values outside 0..1 become -1, unknown.
    job->fraction = fraction >= 0 && fraction <= 1 ? fraction : -1;  // NaN fails both tests
    snprintf(job->progress_text, sizeof job->progress_text, "%.1023s", text ? text : "");
  }
  return job->cancel ? 0 : 1;
}

// Without a job the selection is committed synchronously before launch, and while a commit runs
// nothing happens. Hosted in game, or for providers not using the prepare job, the commit is also
// synchronous. Providers with prepare_check and prepare_context are asked first and launch at once
// when ready. Otherwise a background commit starts with play_after set, and result 2 leaves the
// launch to zivo_prepare_job_frame_begin. Result 3 shows the error on screen 4.
void zivo_mod_apply_before_play(ZivoModel* m) {
  ZivoPrepareJob* job = g_job;
  const LauncherProvider* p = m->mods;
  std::string path = zivo_launch_path(m);
  if (!job) {
    if (zivo_mod_commit_selection(m)) m->action = kZivoActionLaunch;
    return;
  }
  if (job->running) return;
  job->failed = 0;
  job->last_error[0] = 0;
  if (!p || !p->commit) {
    m->mods_status[0] = 0;
    m->action = kZivoActionLaunch;
    return;
  }
  int result;
  if (m->hosted_in_game || !p->flags.use_prepare_job) {
    if (p->commit(p->user_data, path.c_str())) {
      m->mods_status[0] = 0;
      m->action = kZivoActionLaunch;
      return;
    }
    const char* e = provider_error(p);
    text_copy(job->last_error, sizeof job->last_error, e ? e : kFailed);
    result = 3;
  } else if (p->prepare_check && p->prepare_context) {
    void* context = nullptr;
    if (!zivo_prepare_job_context(job, p, &context) || !zivo_prepare_job_begin(job, p, path.c_str(), context))
      result = 3;
    else
      result = zivo_prepare_job_check(job, p, path.c_str(), true);
  } else {
    job->play_after = 1;
    result = zivo_prepare_job_start_commit(job, p->commit, p->error, p->user_data, path.c_str(), p->commit_progress)
                 ? 2
                 : 3;
  }
  if (result == 1) {
    m->mods_status[0] = 0;
    m->action = kZivoActionLaunch;
  } else if (result == 3) {
    text_copy(m->mods_status, sizeof m->mods_status, job->last_error[0] ? job->last_error : job->error);
    zivo_set_screen(m, 4);
  }
}

// Joins a finished worker before reading its results. With close_requested the model is left
// untouched. A cancel is reported before success is looked at.
void zivo_prepare_job_frame_begin(ZivoModel* m, ZivoPrepareJob* job, bool close_requested) {
  if (!job->running || !job->done) return;
  if (job->worker.joinable()) job->worker.join();
  job->running = 0;
  if (close_requested) return;
  if (job->cancel) {
    text_copy(job->last_error, sizeof job->last_error, "Preparation canceled.");
    text_copy(m->mods_status, sizeof m->mods_status, job->last_error);
    zivo_set_screen(m, 4);
  } else if (!job->success) {
    text_copy(m->mods_status, sizeof m->mods_status, job->last_error[0] ? job->last_error : job->error);
    zivo_set_screen(m, 4);
  } else {
    m->mods_status[0] = 0;
    if (job->play_after) m->action = kZivoActionLaunch;
  }
}

void zivo_prepare_job_frame_end(ZivoModel* m, ZivoPrepareJob* job, bool idle) {
  const LauncherProvider* p = m->mods;
  // The pre-check runs only when idle, with no action, job or running commit, outside screens 3,
  // 7, 8 and 9, and for providers that use the prepare job.
  if (idle && !job->running && !m->action && m->game_selected && !m->job_running && m->screen != 3 &&
      m->screen != 7 && m->screen != 8 && m->screen != 9 && !m->hosted_in_game && p && p->flags.use_prepare_job &&
      p->commit && p->prepare_check && p->prepare_context) {
    std::string path = zivo_launch_path(m);
    // A failure for the same provider and path is not retried, so a failing provider is not called
    // every frame.
    bool same_failure = job->failed && job->armed_provider == p && job->armed_path == path;
    if (!path.empty() && !same_failure) {
      void* context = nullptr;
      if (!zivo_prepare_job_context(job, p, &context)) {
        job->armed_path = path;
        job->armed_provider = p;
        job->armed = 1;
        job->failed = 1;
        text_copy(m->mods_status, sizeof m->mods_status, job->last_error[0] ? job->last_error : job->error);
        zivo_set_screen(m, 4);
      } else if (!job->armed || job->armed_provider != p || job->armed_path != path || job->context != context) {
        int result = zivo_prepare_job_begin(job, p, path.c_str(), context) ? zivo_prepare_job_check(job, p, path.c_str(), false) : 3;
        if (result == 3) {
          text_copy(m->mods_status, sizeof m->mods_status, job->last_error[0] ? job->last_error : job->error);
          zivo_set_screen(m, 4);
        } else if (result == 1) {
          m->mods_status[0] = 0;
        }
      }
    }
  }
  // A queued commit's thread starts here on every frame, whether or not the frame was idle.
  if (job->start_pending) zivo_prepare_job_start_thread(job);
}
