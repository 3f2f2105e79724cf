#include "host/video/shader_preset.h"

#include "host/config/config_ini.h"
#include "host/config/text_helpers.h"
#include "host/video/gl_funcs.h"
#include "platform/fs.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// kMaxPasses bounds the shaders= count, and pass arrays hold one extra slot for the source in
// pass[0].
constexpr int kMaxPasses = 20;
constexpr int kMaxTextures = 10;
// Must stay a power of two, because ring slots are picked with & (kRing - 1). Eight slots cover
// the up to 7 history inputs (Prev, Prev1..Prev6).
constexpr int kRing = 8;
// A top-level file is read at depth 0, so at most 16 levels of nested #include are accepted.
constexpr int kMaxIncludeDepth = 16;

// Locations for one named input: <prefix>Texture, <prefix>InputSize, <prefix>TextureSize and the
// attribute <prefix>TexCoord. Each is -1 when the program does not use it.
struct InputSet {
  GLint texture, input_size, texture_size, tex_coord;
};

// One pass: its parsed settings, its GL program and output target, the output size preset_run
// computes each frame, and its uniform locations. pass[0] only carries the source texture and
// size.
struct ShaderPass {
  char* shader;
  uint8_t scale_type_x, scale_type_y;  // 0 unspecified, 1 source, 2 viewport, 3 absolute
  bool float_fb, srgb_fb, mipmap_input;
  float scale_x, scale_y;
  // The wrap applies to this pass's input texture, not to its own output.
  GLint wrap;
  int frame_count_mod;
  int filter;  // 0 unspecified, 1 nearest, 2 linear
  GLuint program, fbo, texture;
  uint16_t width, height;
  // prev[k] matches Prev (k = 0) or Prev<k>. pass[j] and pass_prev[j] match Pass<j> and
  // PassPrev<j>.
  InputSet own, orig, prev[7], pass[kMaxPasses], pass_prev[kMaxPasses];
  GLint mvp, output_size, frame_count, frame_direction, lut_tex_coord, vertex_coord;
  GLint lut[kMaxTextures];
};

// A lookup texture named on the textures= line. loaded becomes true only after its image is
// uploaded.
struct PresetTexture {
  char name[64];
  char* path;
  GLint wrap;
  bool linear, mipmap, loaded;
  GLuint texture;
};

struct PresetParameter {
  char name[64];
  float value, minimum, maximum;
  bool set;
  GLint loc[kMaxPasses + 1];
};

// A width of 0 marks a slot that holds no frame.
struct HistoryEntry {
  GLuint texture;
  uint16_t width, height;
};

}  // namespace

// frame counts preset_run calls and picks ring slots. depth is how many past source frames the
// passes read.
struct ShaderPreset {
  int n;
  ShaderPass pass[kMaxPasses + 1];
  PresetTexture tex[kMaxTextures];
  int tex_count;
  PresetParameter* params;
  int param_count, param_cap;
  GLuint vbo, vao;
  int depth;
  HistoryEntry ring[kRing];
  uint32_t frame;
  char root[PATH_MAX];  // files are read only from inside this folder
};

namespace {

// Set by preset_set_base_dir. When empty, preset_load uses the executable's folder to resolve
// "assets/shaders/" paths.
char g_base_dir[PATH_MAX];

// Two sets of four (u, v) pairs: the plain strip, then the strip the last pass draws upright with.
const float kVertices[16] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0};
// Column-major matrix that maps the 0..1 vertex square to clip space as x' = 2x - 1 and y' = 2y -
// 1. For example, (0,0) goes to (-1,-1) and (1,1) to (1,1).
const float kMvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

// Finds a parameter by exact name with a linear search. With ADD set it appends a new one, growing
// capacity 8, 16, 32, and returns null only if growth fails.
PresetParameter* parameter_find(ShaderPreset* p, const char* name, bool add) {
  for (int i = 0; i < p->param_count; ++i)
    if (!strcmp(p->params[i].name, name)) return &p->params[i];
  if (!add) return nullptr;
  if (p->param_count == p->param_cap) {
    int cap = p->param_cap ? p->param_cap * 2 : 8;
    // Growing moves the array, so pointers returned by earlier calls are no longer valid after an
    // append.
    auto* grown = static_cast<PresetParameter*>(realloc(p->params, sizeof(PresetParameter) * (size_t)cap));
    if (!grown) return nullptr;
    p->params = grown;
    p->param_cap = cap;
  }
  PresetParameter* q = &p->params[p->param_count++];
  memset(q, 0, sizeof(*q));
  snprintf(q->name, sizeof(q->name), "%s", name);
  // Until a shader declares its range, a parameter is not limited.
  q->minimum = -INFINITY;
  q->maximum = INFINITY;
  return q;
}

GLint wrap_mode(const char* v) {
  if (!strcmp(v, "repeat")) return GL_REPEAT;
  if (!strcmp(v, "clamp_to_edge")) return GL_CLAMP_TO_EDGE;
  if (!strcmp(v, "clamp")) return GL_CLAMP_TO_EDGE;  // core profiles have no plain clamp
  // Any other string, including an unrecognised one, gives clamp-to-border, which is also the
  // default.
  return GL_CLAMP_TO_BORDER;
}

uint8_t scale_type(const char* v) {
  if (!strcmp(v, "source")) return 1;
  if (!strcmp(v, "viewport")) return 2;
  if (!strcmp(v, "absolute")) return 3;
  // 0 means unspecified, which preset_run treats by its default rule.
  return 0;
}

bool truthy(const char* v) {
  uint8_t on = 0;
  // True only when the parse succeeds and yields a nonzero value. Malformed text counts as false.
  return config_bool_parse(v, &on) == 1 && on;
}

// A path named in FROM (a file) resolved against FROM's folder; absolute paths stay as they are.
char* relative_to(const char* from, const char* name) {
  if (platform_path_is_absolute(name)) return strdup(name);
  return path_replace_file(from, name);
}

// True when PATH exists and resolves (links followed) inside ROOT; RESOLVED gets the real path.
bool inside_root(const ShaderPreset* p, const char* path, char* resolved) {
  // Fails for paths that do not exist. The '/' check stops a root such as "/a/sh" from matching
  // "/a/shx/f".
  if (!realpath(path, resolved)) return false;
  size_t n = strlen(p->root);
  return strncmp(resolved, p->root, n) == 0 && resolved[n] == '/';
}

// The folder files may come from: the "assets/shaders" tree the preset lies in, else its folder.
void root_for(ShaderPreset* p, const char* preset_path) {
  char real[PATH_MAX];
  // An unresolvable preset leaves the root empty, and preset_load treats that as an unreadable
  // file.
  if (!realpath(preset_path, real)) {
    p->root[0] = 0;
    return;
  }
  const char* mark = nullptr;
  // Keeps the last match. For example, "/g/assets/shaders/crt/a" gives the root
  // "/g/assets/shaders".
  for (const char* s = strstr(real, "/assets/shaders/"); s; s = strstr(s + 1, "/assets/shaders/")) mark = s;
  if (mark) {
    size_t n = (size_t)(mark - real) + strlen("/assets/shaders");
    memcpy(p->root, real, n);
    p->root[n] = 0;
  } else {
    // Without the marker the root is the file's own folder: "/h/p/a" gives "/h/p".
    char* slash = strrchr(real, '/');
    size_t n = slash ? (size_t)(slash - real) : 0;
    memcpy(p->root, real, n);
    p->root[n] = 0;
  }
}

// Parses TEXT in place. The first non-empty line must be shaders=N. Later malformed or unknown
// lines are only warned about and skipped; a bad or missing count is the only failure.
bool parse_preset(ShaderPreset* p, const char* path, char* text) {
  char* cursor = text;
  int line_no = 0;
  bool have_count = false;
  while (char* line = text_next_line(&cursor)) {
    ++line_no;
    if (!*line) continue;
    char* value = config_split_key_value(line);
    if (!value) {
      fprintf(stderr, "%s:%d: Expecting key=value\n", path, line_no);
      continue;
    }
    size_t vl = strlen(value);
    // Removes one pair of surrounding double quotes, so "x" becomes x.
    if (vl >= 2 && value[0] == '"' && value[vl - 1] == '"') {
      value[vl - 1] = 0;
      ++value;
    }
    const char* key = line;
    if (!have_count) {
      if (strcmp(key, "shaders") != 0) {
        fprintf(stderr, "%s:%d: Expecting 'shaders'\n", path, line_no);
        return false;
      }
      char* end = nullptr;
      long n = strtol(value, &end, 10);
      // Rejects text that is not a number, as well as counts outside 1..kMaxPasses, such as 0 or
      // 21.
      if (end == value || n < 1 || n > kMaxPasses) {
        fprintf(stderr, "%s:%d: 'shaders' must be 1 to %d\n", path, line_no, kMaxPasses);
        return false;
      }
      p->n = (int)n;
      have_count = true;
      continue;
    }
    // Per-pass keys: a name and the 0-based pass number.
    size_t kl = strlen(key), digits = 0;
    while (digits < kl && key[kl - 1 - digits] >= '0' && key[kl - 1 - digits] <= '9') ++digits;
    // Splits a trailing pass number off the key: "scale_type_x1" becomes the name scale_type_x
    // with index 1. A key made only of digits, or with no digits, is not split.
    if (digits > 0 && digits < kl) {
      char name[64];
      size_t nl = kl - digits < sizeof(name) - 1 ? kl - digits : sizeof(name) - 1;
      memcpy(name, key, nl);
      name[nl] = 0;
      long idx = strtol(key + kl - digits, nullptr, 10);
      static const char* const kPassKeys[] = {"filter_linear", "scale_type", "scale_type_x", "scale_type_y",
                                              "scale",         "scale_x",    "scale_y",      "shader",
                                              "wrap_mode",     "mipmap_input", "frame_count_mod",
                                              "float_framebuffer", "srgb_framebuffer", "alias"};
      bool pass_key = false;
      for (const char* k : kPassKeys) pass_key = pass_key || !strcmp(name, k);
      // A pass key whose index is not below n falls through to the texture and parameter lookups.
      // "alias" is accepted and ignored.
      if (pass_key && idx < p->n) {
        // Pass numbers in the file are 0-based, but pass[0] is the source, hence the +1.
        ShaderPass& s = p->pass[idx + 1];
        if (!strcmp(name, "filter_linear")) s.filter = truthy(value) ? 2 : 1;
        else if (!strcmp(name, "scale_type")) s.scale_type_x = s.scale_type_y = scale_type(value);
        else if (!strcmp(name, "scale_type_x")) s.scale_type_x = scale_type(value);
        else if (!strcmp(name, "scale_type_y")) s.scale_type_y = scale_type(value);
        else if (!strcmp(name, "scale")) s.scale_x = s.scale_y = strtof(value, nullptr);
        else if (!strcmp(name, "scale_x")) s.scale_x = strtof(value, nullptr);
        else if (!strcmp(name, "scale_y")) s.scale_y = strtof(value, nullptr);
        else if (!strcmp(name, "shader")) {
          // A repeated shaderN key replaces the earlier path.
          free(s.shader);
          s.shader = relative_to(path, value);
        } else if (!strcmp(name, "wrap_mode")) s.wrap = wrap_mode(value);
        else if (!strcmp(name, "mipmap_input")) s.mipmap_input = truthy(value);
        else if (!strcmp(name, "frame_count_mod")) s.frame_count_mod = (int)strtol(value, nullptr, 10);
        else if (!strcmp(name, "float_framebuffer")) s.float_fb = truthy(value);
        else if (!strcmp(name, "srgb_framebuffer")) s.srgb_fb = truthy(value);
        continue;
      }
    }
    if (!strcmp(key, "textures")) {
      // Only the first textures= line is used; later ones are ignored. Names past kMaxTextures are
      // dropped.
      if (p->tex_count == 0) {
        char* c = value;
        while (c && p->tex_count < kMaxTextures) {
          char* name = trim_in_place(text_token_split(&c, ';'));
          // Empty entries such as the middle of "a;;b" are skipped. The tokenizer has already
          // moved on, so the loop still ends.
          if (!*name) continue;
          PresetTexture& t = p->tex[p->tex_count++];
          snprintf(t.name, sizeof(t.name), "%s", name);
          t.wrap = GL_CLAMP_TO_BORDER;
        }
      }
      continue;
    }
    if (!strcmp(key, "parameters")) {
      char* c = value;
      while (c) {
        char* name = trim_in_place(text_token_split(&c, ';'));
        if (*name) parameter_find(p, name, true);
      }
      continue;
    }
    bool known = false;
    // An exact name sets the image path, and name plus a suffix sets a sampling option. These keys
    // are recognised only after the textures= line has been read.
    for (int i = 0; i < p->tex_count && !known; ++i) {
      PresetTexture& t = p->tex[i];
      size_t tl = strlen(t.name);
      if (!strcmp(key, t.name)) {
        free(t.path);
        t.path = relative_to(path, value);
        known = true;
      } else if (!strncmp(key, t.name, tl)) {
        const char* rest = key + tl;
        if (!strcmp(rest, "_wrap_mode")) t.wrap = wrap_mode(value), known = true;
        else if (!strcmp(rest, "_mipmap")) t.mipmap = truthy(value), known = true;
        else if (!strcmp(rest, "_linear")) t.linear = truthy(value), known = true;
      }
    }
    if (known) continue;
    // Shaders are read only after parsing, so a value line is accepted here only for a name
    // already listed on a parameters= line.
    if (PresetParameter* q = parameter_find(p, key, false)) {
      q->value = strtof(value, nullptr);
      q->set = true;
      continue;
    }
    fprintf(stderr, "%s:%d: Unknown key '%s'\n", path, line_no, key);
  }
  if (!have_count) {
    fprintf(stderr, "%s:%d: Expecting 'shaders'\n", path, line_no > 0 ? line_no : 1);
    return false;
  }
  return true;
}

// Appends FILE's lines to OUT, #include files in place (relative to the including file) and
// #pragma parameter lines taken as declarations. False on an unreadable file or nesting too deep.
bool shader_read(ShaderPreset* p, const char* path, ByteBuffer* out, int depth) {
  if (depth > kMaxIncludeDepth) {
    fprintf(stderr, "%s: #include nested too deeply\n", path);
    return false;
  }
  char resolved[PATH_MAX];
  // Files outside the preset's root are treated as unreadable.
  char* text = inside_root(p, path, resolved) ? file_read_whole(resolved, nullptr) : nullptr;
  if (!text) {
    fprintf(stderr, "Unable to read file '%s'\n", path);
    return false;
  }
  bool ok = true;
  char* cursor = text;
  // Splits the text on '\n'. An empty tail after the last newline adds nothing.
  while (ok && cursor) {
    char* line = cursor;
    char* nl = strchr(cursor, '\n');
    if (nl) {
      *nl = 0;
      cursor = nl + 1;
    } else {
      cursor = nullptr;
      if (!*line) break;
    }
    size_t ll = strlen(line);
    // Drops the '\r' of CRLF line endings.
    if (ll && line[ll - 1] == '\r') line[--ll] = 0;
    // The directive must start the line; an indented #include is copied through as text.
    if (!strncmp(line, "#include", 8)) {
      char* name = line + 8;
      while (*name == ' ' || *name == '\t') ++name;
      size_t nlen = strlen(name);
      while (nlen && (name[nlen - 1] == ' ' || name[nlen - 1] == '\t')) name[--nlen] = 0;
      if (nlen >= 2 && name[0] == '"' && name[nlen - 1] == '"') {
        name[nlen - 1] = 0;
        ++name;
      }
      char* inc = relative_to(path, name);
      // A failed include sets ok to false, which ends this file's loop and fails every level above
      // it.
      ok = inc && shader_read(p, inc, out, depth + 1);
      free(inc);
      continue;
    }
    if (!strncmp(line, "#pragma", 7)) {
      char* c = line + 7;
      char* word = text_next_word(&c);
      if (!strcmp(word, "parameter")) {
        char* name = text_next_word(&c);
        text_next_word(&c);  // the quoted description
        float def = 0, lo = 0, hi = 0;
        // Fields after the description are the default, minimum and maximum; anything after those
        // is ignored. got counts how many were read.
        int got = sscanf(c, "%f %f %f", &def, &lo, &hi);
        if (*name) {
          PresetParameter* q = parameter_find(p, name, true);
          if (q) {
            // A value from the preset wins over the shader's default. The range is taken only when
            // all three numbers are present.
            if (!q->set && got >= 1) q->value = def;
            if (got >= 3) {
              q->minimum = lo;
              q->maximum = hi;
            }
          }
        }
        // The declaration line itself is left out of the compiled source.
        continue;
      }
    }
    byte_buffer_append(out, line, strlen(line));
    byte_buffer_append(out, "\n", 1);
  }
  free(text);
  return ok;
}

// Copies at most 256 characters of the log and NUL-terminates it, so OUT must hold 257 bytes.
void log_text(GLuint object, bool program, char* out) {
  GLsizei n = 0;
  if (program)
    gl.glGetProgramInfoLog(object, 256, &n, out);
  else
    gl.glGetShaderInfoLog(object, 256, &n, out);
  out[n < 0 ? 0 : (n > 256 ? 256 : n)] = 0;
}

// The same combined source is compiled once per stage. Its own #version line, or #version 330 if
// it has none, stays first, followed by a define naming the stage. The shader is attached only on
// success and is then released, since GL keeps it alive while attached.
bool compile_stage(GLuint program, GLenum stage, const char* source, const char* path) {
  const char* body = source;
  char version[128] = "#version 330\n";
  if (!strncmp(source, "#version", 8)) {
    const char* nl = strchr(source, '\n');
    size_t n = nl ? (size_t)(nl - source) + 1 : strlen(source);
    // A #version line longer than 127 characters is cut short.
    if (n >= sizeof(version)) n = sizeof(version) - 1;
    memcpy(version, source, n);
    version[n] = 0;
    // A source that is only a version line without a newline gets one, so "#version 120" becomes
    // "#version 120\n" with an empty body.
    if (!nl) {
      version[n] = '\n';
      version[n + 1 < sizeof(version) ? n + 1 : n] = 0;
    }
    body = nl ? nl + 1 : "";
  }
  const char* pieces[3] = {version,
                           stage == GL_VERTEX_SHADER ? "#define VERTEX\n#define PARAMETER_UNIFORM\n"
                                                     : "#define FRAGMENT\n#define PARAMETER_UNIFORM\n",
                           body};
  GLuint s = gl.glCreateShader(stage);
  gl.glShaderSource(s, 3, pieces, nullptr);
  gl.glCompileShader(s);
  GLint ok = 0, log_len = 0;
  gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  gl.glGetShaderiv(s, GL_INFO_LOG_LENGTH, &log_len);
  // A successful compile with a non-empty log is still printed, under "While" instead of "Error".
  if (!ok || log_len > 1) {
    char log[257];
    log_text(s, false, log);
    if (!ok || log[0])
      fprintf(stderr, "%s compiling %s shader in file '%s':\n%s\n", ok ? "While" : "Error",
              stage == GL_VERTEX_SHADER ? "vertex" : "fragment", path, log);
  }
  if (ok) gl.glAttachShader(program, s);
  gl.glDeleteShader(s);
  return ok != 0;
}

// Example: the prefix "Orig" looks up OrigTexture, OrigInputSize, OrigTextureSize and the
// attribute OrigTexCoord.
InputSet input_set(GLuint program, const char* prefix) {
  char name[96];
  InputSet s;
  snprintf(name, sizeof(name), "%sTexture", prefix);
  s.texture = gl.glGetUniformLocation(program, name);
  snprintf(name, sizeof(name), "%sInputSize", prefix);
  s.input_size = gl.glGetUniformLocation(program, name);
  snprintf(name, sizeof(name), "%sTextureSize", prefix);
  s.texture_size = gl.glGetUniformLocation(program, name);
  snprintf(name, sizeof(name), "%sTexCoord", prefix);
  s.tex_coord = gl.glGetAttribLocation(program, name);
  return s;
}

bool input_set_used(const InputSet& s) {
  return s.texture >= 0 || s.input_size >= 0 || s.texture_size >= 0 || s.tex_coord >= 0;
}

// Uses each program in turn to set its MVP once, since the value persists and is never set again.
// depth ends as the highest Prev index any pass uses plus one; a pass using Prev2 makes it 3.
void uniforms_locate(ShaderPreset* p) {
  int highest_prev = -1;
  for (int i = 1; i <= p->n; ++i) {
    ShaderPass& s = p->pass[i];
    GLuint prog = s.program;
    gl.glUseProgram(prog);
    s.mvp = gl.glGetUniformLocation(prog, "MVPMatrix");
    if (s.mvp >= 0) gl.glUniformMatrix4fv(s.mvp, 1, GL_FALSE, kMvp);
    s.own = input_set(prog, "");
    s.output_size = gl.glGetUniformLocation(prog, "OutputSize");
    s.frame_count = gl.glGetUniformLocation(prog, "FrameCount");
    s.frame_direction = gl.glGetUniformLocation(prog, "FrameDirection");
    s.lut_tex_coord = gl.glGetAttribLocation(prog, "LUTTexCoord");
    s.vertex_coord = gl.glGetAttribLocation(prog, "VertexCoord");
    s.orig = input_set(prog, "Orig");
    for (int k = 0; k < 7; ++k) {
      char prefix[16];
      if (k == 0)
        snprintf(prefix, sizeof(prefix), "Prev");
      else
        snprintf(prefix, sizeof(prefix), "Prev%d", k);
      s.prev[k] = input_set(prog, prefix);
      if (input_set_used(s.prev[k]) && k > highest_prev) highest_prev = k;
    }
    for (int j = 0; j < p->n; ++j) {
      char prefix[24];
      snprintf(prefix, sizeof(prefix), "Pass%d", j);
      s.pass[j] = input_set(prog, prefix);
      snprintf(prefix, sizeof(prefix), "PassPrev%d", j);
      s.pass_prev[j] = input_set(prog, prefix);
    }
    for (int t = 0; t < p->tex_count; ++t) s.lut[t] = gl.glGetUniformLocation(prog, p->tex[t].name);
    // Parameter locations are stored under the pass number i (1..n), matching how pass_uniforms
    // reads them.
    for (int q = 0; q < p->param_count; ++q) p->params[q].loc[i] = gl.glGetUniformLocation(prog, p->params[q].name);
  }
  gl.glUseProgram(0);
  p->depth = highest_prev + 1;
}

// Sets wrap and filters on whatever texture is bound to GL_TEXTURE_2D. With mipmaps, linear gives
// trilinear and nearest gives nearest-mipmap-nearest.
void sampling(GLint wrap, bool linear, bool mipmap) {
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  GLint min = linear ? GL_LINEAR : GL_NEAREST;
  if (mipmap) min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
}

// The GL texture is created even when the image cannot be read; it then stays empty and loaded
// stays false. Images are read only from inside the root.
void texture_load(ShaderPreset* p, PresetTexture& t) {
  gl.glGenTextures(1, &t.texture);
  gl.glBindTexture(GL_TEXTURE_2D, t.texture);
  sampling(t.wrap, t.linear, t.mipmap);
  char resolved[PATH_MAX];
  int w = 0, h = 0, n = 0;
  // Asking for 0 channels keeps the file's own channel count in n.
  stbi_uc* px = t.path && inside_root(p, t.path, resolved) ? stbi_load(resolved, &w, &h, &n, 0) : nullptr;
  if (!px) {
    fprintf(stderr, "Unable to read PNG '%s'\n", t.path ? t.path : "");
  } else {
    GLenum format = n == 4 ? GL_RGBA : (n == 3 ? GL_RGB : GL_RED);
    // Rows of 3-byte or 1-byte pixels need not be 4-byte aligned. The default of 4 is restored
    // right after the upload.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, n == 4 ? GL_RGBA8 : (n == 3 ? GL_RGB8 : GL_R8), w, h, 0, format,
                    GL_UNSIGNED_BYTE, px);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (n != 3 && n != 4) {
      // One channel shows as luminance: the same value in red, green and blue.
      gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
      gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
    }
    if (t.mipmap) gl.glGenerateMipmap(GL_TEXTURE_2D);
    t.loaded = true;
    stbi_image_free(px);
  }
  gl.glBindTexture(GL_TEXTURE_2D, 0);
}

// Binds TEXTURE on the next free unit and advances *unit. InputSize and TextureSize both get w x
// h. The TexCoord attribute reads (u, v) pairs from the bound buffer at COORD_OFFSET bytes.
void bind_input(const InputSet& set, GLuint texture, int w, int h, int* unit, GLintptr coord_offset) {
  if (set.texture >= 0) {
    gl.glActiveTexture(GL_TEXTURE0 + *unit);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glUniform1i(set.texture, *unit);
    ++*unit;
  }
  if (set.input_size >= 0) gl.glUniform2f(set.input_size, (float)w, (float)h);
  if (set.texture_size >= 0) gl.glUniform2f(set.texture_size, (float)w, (float)h);
  if (set.tex_coord >= 0) {
    gl.glEnableVertexAttribArray((GLuint)set.tex_coord);
    gl.glVertexAttribPointer((GLuint)set.tex_coord, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(coord_offset));
  }
}

void disable_attr(GLint loc) {
  if (loc >= 0) gl.glDisableVertexAttribArray((GLuint)loc);
}

// Texture units are handed out in a fixed order: the own input on 0, then Orig, history frames,
// lookup textures and earlier passes. The last pass reads texture coordinates from byte 32, the
// second set of four pairs in kVertices.
void pass_uniforms(ShaderPreset* p, int i) {
  ShaderPass& s = p->pass[i];
  const ShaderPass& in = p->pass[i - 1];
  GLintptr coords = i == p->n ? 32 : 0;
  int unit = 0;
  // The own input always sits on unit 0.
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, in.texture);
  if (s.own.texture >= 0) gl.glUniform1i(s.own.texture, 0);
  unit = 1;
  // The copy has its texture cleared so bind_input sets only sizes and coordinates, without taking
  // another unit.
  InputSet own = s.own;
  own.texture = -1;
  bind_input(own, in.texture, in.width, in.height, &unit, coords);
  if (s.output_size >= 0) gl.glUniform2f(s.output_size, (float)s.width, (float)s.height);
  if (s.frame_count >= 0)
    gl.glUniform1i(s.frame_count, (GLint)(s.frame_count_mod ? p->frame % (uint32_t)s.frame_count_mod : p->frame));
  if (s.frame_direction >= 0) gl.glUniform1i(s.frame_direction, 1);
  if (s.lut_tex_coord >= 0) {
    gl.glEnableVertexAttribArray((GLuint)s.lut_tex_coord);
    gl.glVertexAttribPointer((GLuint)s.lut_tex_coord, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(coords));
  }
  if (s.vertex_coord >= 0) {
    gl.glEnableVertexAttribArray((GLuint)s.vertex_coord);
    gl.glVertexAttribPointer((GLuint)s.vertex_coord, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  }
  bind_input(s.orig, p->pass[0].texture, p->pass[0].width, p->pass[0].height, &unit, coords);
  for (int k = 0; k < p->depth; ++k) {
    // k = 0 is the previous frame. At frame 10, Prev reads slot 9 & 7 = 1 and Prev2 reads slot 7.
    // Empty slots, as in the first frames, are left unbound.
    const HistoryEntry& e = p->ring[(p->frame - 1 - (uint32_t)k) & (kRing - 1)];
    if (e.width) bind_input(s.prev[k], e.texture, e.width, e.height, &unit, coords);
  }
  for (int t = 0; t < p->tex_count; ++t) {
    if (s.lut[t] < 0) continue;
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    gl.glBindTexture(GL_TEXTURE_2D, p->tex[t].texture);
    gl.glUniform1i(s.lut[t], unit++);
  }
  // Pass<j> and PassPrev<i-j> both receive the output of pass[j] for each earlier pass j, so Pass0
  // is never bound.
  for (int j = 1; j < i; ++j) {
    const ShaderPass& o = p->pass[j];
    bind_input(s.pass[j], o.texture, o.width, o.height, &unit, coords);
    bind_input(s.pass_prev[i - j], o.texture, o.width, o.height, &unit, coords);
  }
  for (int q = 0; q < p->param_count; ++q)
    if (p->params[q].loc[i] >= 0) gl.glUniform1f(p->params[q].loc[i], p->params[q].value);
  gl.glActiveTexture(GL_TEXTURE0);
}

// Turns off every attribute array pass_uniforms may have enabled. This keeps them from staying on
// when the next program uses the same locations for something else.
void pass_attributes_off(ShaderPreset* p, int i) {
  ShaderPass& s = p->pass[i];
  disable_attr(s.own.tex_coord);
  disable_attr(s.lut_tex_coord);
  disable_attr(s.vertex_coord);
  disable_attr(s.orig.tex_coord);
  for (const InputSet& e : s.prev) disable_attr(e.tex_coord);
  for (int j = 0; j < p->n; ++j) {
    disable_attr(s.pass[j].tex_coord);
    disable_attr(s.pass_prev[j].tex_coord);
  }
}

}  // namespace

// Null is stored as an empty string.
void preset_set_base_dir(const char* dir) { snprintf(g_base_dir, sizeof(g_base_dir), "%s", dir ? dir : ""); }

// Walks every slot, not just the first n. A partly loaded preset from calloc therefore frees
// correctly, because unused slots are still zero. pass[0] is skipped because its texture is the
// caller's.
void preset_free(ShaderPreset* p) {
  if (!p) return;
  for (int i = 1; i <= kMaxPasses; ++i) {
    ShaderPass& s = p->pass[i];
    free(s.shader);
    if (s.program) gl.glDeleteProgram(s.program);
    if (s.fbo) gl.glDeleteFramebuffers(1, &s.fbo);
    if (s.texture) gl.glDeleteTextures(1, &s.texture);
  }
  for (int t = 0; t < kMaxTextures; ++t) {
    free(p->tex[t].path);
    if (p->tex[t].texture) gl.glDeleteTextures(1, &p->tex[t].texture);
  }
  // The ring holds every history texture but the one the caller uploads into.
  for (HistoryEntry& e : p->ring)
    if (e.texture) gl.glDeleteTextures(1, &e.texture);
  if (p->vbo) gl.glDeleteBuffers(1, &p->vbo);
  if (p->vao) gl.glDeleteVertexArrays(1, &p->vao);
  free(p->params);
  free(p);
}

// Returns null on any error, with everything already created freed. A path beginning with
// "assets/shaders/" is first tried under the base folder, or the executable's folder, and kept as
// given if no file is found there.
ShaderPreset* preset_load(const char* path) {
  if (!path || !*path) return nullptr;
  char local[PATH_MAX * 2];
  if (!strncmp(path, "assets/shaders/", 15)) {
    char base[PATH_MAX] = "";
    if (g_base_dir[0]) {
      snprintf(base, sizeof(base), "%s", g_base_dir);
    } else if (platform_exe_path(base, sizeof(base))) {
      if (char* slash = strrchr(base, '/')) *slash = 0;
    }
    if (base[0]) {
      snprintf(local, sizeof(local), "%s/%s", base, path);
      if (FILE* f = fopen(local, "rb")) {
        fclose(f);
        path = local;
      }
    }
  }
  auto* p = static_cast<ShaderPreset*>(calloc(1, sizeof(ShaderPreset)));
  if (!p) return nullptr;
  // Every pass, including pass[0], starts with scale 1 and clamp-to-border wrap.
  for (ShaderPass& s : p->pass) {
    s.scale_x = s.scale_y = 1.0f;
    s.wrap = GL_CLAMP_TO_BORDER;
  }
  root_for(p, path);
  size_t pl = strlen(path);
  bool ok = true;
  // A .glsl file is used directly as a single pass, with no preset text to parse.
  if (pl > 5 && !strcmp(path + pl - 5, ".glsl")) {
    p->n = 1;
    p->pass[1].shader = strdup(path);
    if (!p->root[0]) {
      fprintf(stderr, "Unable to read file '%s'\n", path);
      ok = false;
    }
  } else {
    size_t length = 0;
    char* text = p->root[0] ? file_read_whole(path, &length) : nullptr;
    if (!text) {
      fprintf(stderr, "Unable to read file '%s'\n", path);
      ok = false;
    } else {
      ok = parse_preset(p, path, text_lines_start(text, length, path));
      free(text);
    }
  }
  // Every shader first (they declare the parameters), then the GL objects.
  ByteBuffer sources[kMaxPasses + 1] = {};
  // The error names the pass 0-based, matching the shaderN keys.
  for (int i = 1; ok && i <= p->n; ++i) {
    ShaderPass& s = p->pass[i];
    if (!s.shader) {
      fprintf(stderr, "shader%d attribute missing\n", i - 1);
      ok = false;
      break;
    }
    if (!shader_read(p, s.shader, &sources[i], 0) || sources[i].len == 0) {
      fprintf(stderr, "Couldn't read shader in file '%s'\n", s.shader);
      ok = false;
      break;
    }
    // The trailing NUL lets compile_stage treat the buffer as a C string.
    byte_buffer_append(&sources[i], "", 1);
  }
  for (int i = 1; ok && i <= p->n; ++i) {
    ShaderPass& s = p->pass[i];
    s.program = gl.glCreateProgram();
    const char* src = reinterpret_cast<const char*>(sources[i].data);
    ok = compile_stage(s.program, GL_VERTEX_SHADER, src, s.shader) &&
         compile_stage(s.program, GL_FRAGMENT_SHADER, src, s.shader);
    if (!ok) break;
    gl.glLinkProgram(s.program);
    GLint linked = 0, log_len = 0;
    gl.glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
    gl.glGetProgramiv(s.program, GL_INFO_LOG_LENGTH, &log_len);
    if (!linked || log_len > 1) {
      char log[257];
      log_text(s.program, true, log);
      if (!linked || log[0])
        fprintf(stderr, "%s linking shader in file '%s':\n%s\n", linked ? "While" : "Error", s.shader, log);
    }
    if (!linked) {
      ok = false;
      break;
    }
    // The framebuffer and texture are only named here; preset_run allocates the texture's storage
    // every frame.
    gl.glGenFramebuffers(1, &s.fbo);
    gl.glGenTextures(1, &s.texture);
  }
  for (ByteBuffer& b : sources) byte_buffer_free(&b);
  if (ok) {
    for (int t = 0; t < p->tex_count; ++t) texture_load(p, p->tex[t]);
    for (int q = 0; q < p->param_count; ++q) {
      PresetParameter& e = p->params[q];
      // Clamps each value into its declared range: 5 with range 0..2 becomes 2. Undeclared ranges
      // are infinite and change nothing.
      e.value = e.value < e.minimum ? e.minimum : (e.value > e.maximum ? e.maximum : e.value);
    }
    uniforms_locate(p);
    // The history textures fill the top slots ring[7], ring[6] and so on. With depth 3 and frame
    // 0, preset_run first hands out ring[(0 - 3) & 7] = ring[5], which is one of them.
    for (int k = 0; k < p->depth; ++k) {
      HistoryEntry& e = p->ring[kRing - 1 - k];
      gl.glGenTextures(1, &e.texture);
      gl.glBindTexture(GL_TEXTURE_2D, e.texture);
      sampling(GL_CLAMP_TO_EDGE, false, false);
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenVertexArrays(1, &p->vao);
    gl.glGenBuffers(1, &p->vbo);
    gl.glBindBuffer(GL_ARRAY_BUFFER, p->vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  if (!ok) {
    preset_free(p);
    return nullptr;
  }
  return p;
}

// Draws every pass, and the last one goes into the draw framebuffer bound on entry, at (x, y, w,
// h). Afterwards source may point at a different texture, which the caller must upload the next
// frame into.
void preset_run(ShaderPreset* p, PresetSource* source, int x, int y, int w, int h) {
  if (!p || !source) return;
  ShaderPass& src = p->pass[0];
  src.texture = source->texture;
  // Sizes are stored in 16 bits.
  src.width = (uint16_t)source->width;
  src.height = (uint16_t)source->height;
  GLint target = 0;
  gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  gl.glBindVertexArray(p->vao);
  gl.glBindBuffer(GL_ARRAY_BUFFER, p->vbo);
  for (int i = 1; i <= p->n; ++i) {
    ShaderPass& s = p->pass[i];
    const ShaderPass& prev = p->pass[i - 1];
    bool last = i == p->n;
    // Example with a previous width of 256: source at 2.0 gives 512, viewport at 0.5 on a width of
    // 1280 gives 640, and absolute 300 gives 300. Unspecified means the viewport size for the last
    // pass and previous size times scale otherwise.
    const auto extent = [&](uint8_t type, float scale, int previous, int viewport) {
      switch (type) {
        case 1:
          return (int)((float)previous * scale);
        case 2:
          return (int)((float)viewport * scale);
        case 3:
          return (int)scale;
        default:
          return last ? viewport : (int)((float)previous * scale);
      }
    };
    int ow = extent(s.scale_type_x, s.scale_x, prev.width, w);
    int oh = extent(s.scale_type_y, s.scale_y, prev.height, h);
    // Clamped to 1..65535, so a scale of 0 still yields a 1-pixel target.
    s.width = (uint16_t)(ow < 1 ? 1 : (ow > 65535 ? 65535 : ow));
    s.height = (uint16_t)(oh < 1 ? 1 : (oh > 65535 ? 65535 : oh));
    if (last) {
      // The last pass draws into the caller's rectangle. Its computed size is used only for its
      // OutputSize.
      gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)target);
      gl.glViewport(x, y, w, h);
    } else {
      // Storage is reallocated every frame at the size just computed, in sRGB, float or 8-bit
      // form.
      gl.glBindTexture(GL_TEXTURE_2D, s.texture);
      if (s.srgb_fb) {
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, s.width, s.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // sRGB writes stay on only for this draw; they are turned off after each pass.
        gl.glEnable(GL_FRAMEBUFFER_SRGB);
      } else if (s.float_fb) {
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, s.width, s.height, 0, GL_RGBA, GL_FLOAT, nullptr);
      } else {
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.width, s.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      }
      gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
      gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
      gl.glViewport(0, 0, s.width, s.height);
    }
    // The input's sampling follows this pass's settings.
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, prev.texture);
    // Filter 2 means linear and 1 nearest. Unspecified is linear only on the last pass, and only
    // when linear filtering is configured.
    bool linear = s.filter == 2 || (s.filter == 0 && last && g_config.linear_filtering);
    if (s.mipmap_input) gl.glGenerateMipmap(GL_TEXTURE_2D);
    // These settings change the input texture itself, which for pass 1 is the caller's source
    // texture.
    sampling(s.wrap, linear, s.mipmap_input);
    gl.glUseProgram(s.program);
    pass_uniforms(p, i);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    pass_attributes_off(p, i);
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
  }
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)target);
  gl.glUseProgram(0);
  gl.glBindTexture(GL_TEXTURE_2D, 0);
  gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Example with depth 2 at frame 5: the caller's texture is stored in ring[5], and the caller
  // gets back ring[3]'s texture, the frame 5 - 2 = 3 that no Prev input reads any more. That slot
  // is emptied, and a pool texture comes back with width 0.
  if (p->depth > 0) {
    HistoryEntry& in = p->ring[p->frame & (kRing - 1)];
    in = HistoryEntry{source->texture, (uint16_t)source->width, (uint16_t)source->height};
    HistoryEntry& out = p->ring[(p->frame - (uint32_t)p->depth) & (kRing - 1)];
    source->texture = out.texture;
    source->width = out.width;
    source->height = out.height;
    out = HistoryEntry{};
  }
  // Wrapping at 2^32 keeps slot order intact, because 8 divides 2^32.
  p->frame++;
}

int preset_pass_count(const ShaderPreset* p) { return p ? p->n : 0; }
int preset_history_depth(const ShaderPreset* p) { return p ? p->depth : 0; }
float preset_parameter_value(const ShaderPreset* p, const char* name) {
  if (p)
    for (int i = 0; i < p->param_count; ++i)
      if (!strcmp(p->params[i].name, name)) return p->params[i].value;
  // An unknown name or a null preset gives NaN.
  return NAN;
}
void preset_pass_output_size(const ShaderPreset* p, int pass, int* w, int* h) {
  *w = *h = 0;
  // Passes are numbered from 1. Out-of-range numbers give 0x0.
  if (!p || pass < 1 || pass > p->n) return;
  *w = p->pass[pass].width;
  *h = p->pass[pass].height;
}
// Texture indexes start at 0 and follow the order of the textures= line.
bool preset_texture_loaded(const ShaderPreset* p, int i) { return p && i >= 0 && i < p->tex_count && p->tex[i].loaded; }
