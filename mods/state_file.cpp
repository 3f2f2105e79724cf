#include "mods/state_file.h"

#include "mods/catalog.h"
#include "common/capped_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

enum class Section { Top, SharedResource, Package, Feature, Values, Resource };

const ModManifest* selected_manifest(const ModRuntime& rt, const std::string& package_id) {
  return mod_package_selected(rt, package_id);
}

const ModOption* find_option(const ModManifest& m, const std::string& feature_id, const std::string& option_id) {
  for (const ModOption& o : m.options) {
    if (o.feature == feature_id && o.id == option_id) return &o;
  }
  return nullptr;
}

class StateReader {
 public:
  explicit StateReader(ModRuntime& rt) : rt_(rt) {}

  void line(const std::string& raw) {
    const std::string text = mod_trim(mod_strip_comment(raw));
    if (text.empty()) return;
    if (text == "[[shared_resource]]") {
      section_ = Section::SharedResource;
      key_.clear();
      return;
    }
    if (text == "[[package]]" || text == "[[feature]]" || text == "[[resource]]") {
      section_ = text == "[[package]]" ? Section::Package : text == "[[feature]]" ? Section::Feature : Section::Resource;
      package_id_.clear();
      feature_id_.clear();
      key_.clear();
      return;
    }
    if (text == "[feature.values]") {
      section_ = Section::Values;
      return;
    }
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return;
    const std::string key = mod_trim(std::string_view(text).substr(0, eq));
    const std::string raw_value = mod_trim(std::string_view(text).substr(eq + 1));

    if (section_ == Section::Feature && key == "enabled") {
      bool enabled = false;
      if (package_id_.empty() || feature_id_.empty() || !mod_toml_parse_bool(raw_value, enabled)) return;
      ModFeatureState& f = rt_.package_states[package_id_].features[feature_id_];
      f.enabled = enabled;
      f.explicit_ = true;
      return;
    }
    std::string value;
    if (section_ == Section::Top || !mod_toml_parse_string(raw_value, value)) return;

    switch (section_) {
      case Section::Top: return;
      case Section::SharedResource:
        if (key == "id") key_ = value;
        else if (key == "path" && !key_.empty()) rt_.shared_resources[key_] = value;
        return;
      case Section::Package:
        if (key == "id") {
          package_id_ = value;
          rt_.package_states[package_id_];
        } else if (key == "version" && !package_id_.empty()) {
          rt_.package_states[package_id_].selected_version = value;
        }
        return;
      case Section::Feature:
        if (key == "package_id") {
          package_id_ = value;
          rt_.package_states[package_id_];
        } else if (key == "id") {
          feature_id_ = value;
          if (!package_id_.empty()) rt_.package_states[package_id_].features[feature_id_];
        }
        return;
      case Section::Values:
        // The option id is the bare text before '=', kept as written.
        if (!package_id_.empty() && !feature_id_.empty()) {
          rt_.package_states[package_id_].features[feature_id_].values[key] = value;
        }
        return;
      case Section::Resource:
        if (key == "package_id") {
          package_id_ = value;
          rt_.package_states[package_id_];
        } else if (key == "feature_id") {
          feature_id_ = value;
          if (!package_id_.empty()) rt_.package_states[package_id_].features[feature_id_];
        } else if (key == "id") {
          key_ = value;
          resource_id_line();
        } else if (key == "path" && !package_id_.empty() && !feature_id_.empty() && !key_.empty()) {
          rt_.package_states[package_id_].features[feature_id_].resource_paths[key_] = value;
        }
        return;
    }
  }

 private:
  void resource_id_line() {
    if (package_id_.empty()) return;
    if (feature_id_.empty()) {
      // Files without "feature_id": the resource belongs to the first feature of the installed
      // package that declares a resource of this id.
      if (const ModManifest* m = selected_manifest(rt_, package_id_)) {
        for (const ModFeature& f : m->features) {
          if (mod_manifest_resource(*m, f.id, key_)) {
            feature_id_ = f.id;
            rt_.package_states[package_id_].features[feature_id_];
            break;
          }
        }
      }
    }
    if (!feature_id_.empty()) rt_.package_states[package_id_].features[feature_id_].resource_paths[key_];
  }

  ModRuntime& rt_;
  Section section_ = Section::Top;
  std::string package_id_;
  std::string feature_id_;
  std::string key_;
};

// A stored option value that its installed option no longer accepts is dropped: the option then
// has its default, exactly as if the value had never been set.
void drop_stale_option_values(ModRuntime& rt) {
  for (auto& [package_id, package] : rt.package_states) {
    const ModManifest* m = selected_manifest(rt, package_id);
    if (!m) continue;
    for (auto& [feature_id, feature] : package.features) {
      for (auto it = feature.values.begin(); it != feature.values.end();) {
        const ModOption* option = find_option(*m, feature_id, it->first);
        if (option && !mod_option_value_check(*option, it->second)) {
          it = feature.values.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

namespace {
ModStateReadFault g_read_fault = ModStateReadFault::None;
}  // namespace

void mod_state_set_read_fault(ModStateReadFault fault) { g_read_fault = fault; }

bool mod_state_load(ModRuntime& runtime, std::string& error) {
  runtime.package_states.clear();
  runtime.shared_resources.clear();
  const fs::path path = runtime.root / "state.toml";
  const fs::file_status status = fs::status(path);  // throws for errors other than "not found"
  if (status.type() == fs::file_type::not_found) return true;
  // Bounded before parsing: a pipe or a device is refused without blocking, a file past the size
  // limit or holding more records than any real state is refused whole.
  std::string text, reason;
  CappedRead r = g_read_fault == ModStateReadFault::OpenRefused
                     ? CappedRead::kRefused
                     : read_file_capped(path.c_str(), kModStateSizeLimit, &text, &reason);
  if (g_read_fault == ModStateReadFault::OpenRefused) reason = path.string() + ": refused by the system";
  if (r != CappedRead::kOk) {
    error = "cannot read mod state: " + reason;
    return false;
  }
  return mod_state_load_text(runtime, text, path.string(), error);
}

bool mod_state_load_text(ModRuntime& runtime, std::string_view text, const std::string& name, std::string& error) {
  runtime.package_states.clear();
  runtime.shared_resources.clear();
  StateReader reader(runtime);
  size_t records = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::string raw(text.substr(start, end - start));
    start = end + 1;
    if (raw.compare(0, 1, "[") == 0 && ++records > kModStateRecordLimit) {
      runtime.package_states.clear();
      runtime.shared_resources.clear();
      error = "cannot read mod state: " + name + ": holds more than " + std::to_string(kModStateRecordLimit) + " records";
      return false;
    }
    reader.line(raw);
    if (g_read_fault == ModStateReadFault::ReadFails) {
      // A state cut short by a read error would be written back cut short at the next commit.
      runtime.package_states.clear();
      runtime.shared_resources.clear();
      error = "cannot read mod state: " + name + ": read failed";
      return false;
    }
  }
  drop_stale_option_values(runtime);
  return true;
}

std::string mod_state_text(const ModRuntime& runtime) {
  std::string out = "format_version = 1\n";
  for (const auto& [key, path] : runtime.shared_resources) {
    out += "\n[[shared_resource]]\nid = " + mod_toml_quote(key) + "\npath = " + mod_toml_quote(path) + "\n";
  }
  for (const auto& [id, package] : runtime.package_states) {
    out += "\n[[package]]\nid = " + mod_toml_quote(id) + "\nversion = " + mod_toml_quote(package.selected_version) + "\n";
  }
  for (const auto& [package_id, package] : runtime.package_states) {
    const std::string quoted_package = mod_toml_quote(package_id);
    for (const auto& [feature_id, feature] : package.features) {
      const std::string quoted_feature = mod_toml_quote(feature_id);
      out += "\n[[feature]]\npackage_id = " + quoted_package + "\nid = " + quoted_feature +
             "\nenabled = " + (feature.enabled ? "true" : "false") + "\n";
      if (!feature.values.empty()) {
        out += "\n[feature.values]\n";
        for (const auto& [option_id, value] : feature.values) out += option_id + " = " + mod_toml_quote(value) + "\n";
      }
      for (const auto& [resource_id, path] : feature.resource_paths) {
        if (path.empty()) continue;
        out += "\n[[resource]]\npackage_id = " + quoted_package + "\nfeature_id = " + quoted_feature +
               "\nid = " + mod_toml_quote(resource_id) + "\npath = " + mod_toml_quote(path) + "\n";
      }
    }
  }
  return out;
}

bool mod_state_save(const ModRuntime& runtime, std::string& error) {
  std::error_code ec;
  fs::create_directories(runtime.root, ec);  // a failure shows up when the file is opened
  const fs::path tmp = runtime.root / "state.toml.tmp";
  const fs::path final_path = runtime.root / "state.toml";
  const std::string text = mod_state_text(runtime);

  // The temporary is made afresh: whatever sits at its name (a leftover, or a link planted to make
  // this write land outside the mods root) is unlinked, never followed, and the new file is created
  // exclusively, so a link put back in between makes the save fail rather than write through it.
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write mod state";
    return false;
  }
  // The new text must be on disk before it replaces the old file: a crash after the rename must
  // not leave an empty state.toml behind.
  const bool written = write_all(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    error = "cannot finish writing mod state";
    return false;
  }

  // The rename replaces state.toml in one step; the old file is never deleted first, so a failed
  // publish leaves it in place (and the new text in state.toml.tmp).
  fs::rename(tmp, final_path, ec);
  if (ec) fs::rename(tmp, final_path, ec);
  if (ec) {
    error = "cannot publish mod state: " + ec.message();
    return false;
  }
  const int dir = ::open(runtime.root.empty() ? "." : runtime.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // makes the rename itself durable; best effort
    ::close(dir);
  }
  return true;
}

ModPackageState& mod_package_state(ModRuntime& runtime, const ModManifest& manifest) {
  ModPackageState& state = runtime.package_states[manifest.id];
  if (state.selected_version.empty()) state.selected_version = manifest.version;
  return state;
}
