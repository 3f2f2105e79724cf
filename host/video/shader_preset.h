// Shader presets for the OpenGL back end: a preset file lists up to 20 shader passes (each with its
// scale, filter, wrap and framebuffer format), lookup textures and parameters; preset_run draws the
// picture through the chain each frame with the usual uniform names (MVPMatrix, OutputSize,
// FrameCount, FrameDirection, the Texture/InputSize/TextureSize/TexCoord set per input, Orig, the
// Prev history, Pass and PassPrev, lookup samplers and parameters).
//
// Files a preset names (shaders, their #include files, lookup PNGs) are read only from inside the
// preset's own folder, or from the whole "assets/shaders" tree when the preset lies in it, with
// links followed: a preset from elsewhere cannot make the program read any other file. Includes
// nest at most 16 deep.
#pragma once
#include <cstdint>

struct ShaderPreset;

struct PresetSource {
  uint32_t texture;  // GLuint
  int width, height;
};

// Needs a current OpenGL 3.3 context. Null (with the reason on standard error) when it fails.
ShaderPreset* preset_load(const char* path);
// Draws the chain into the framebuffer bound on entry, at viewport (x, y, w, h) in that
// framebuffer's coordinates. SOURCE then names the texture the next frame goes into.
void preset_run(ShaderPreset* preset, PresetSource* source, int x, int y, int w, int h);
void preset_free(ShaderPreset* preset);

// What a loaded chain looks like (tests and diagnostics).
int preset_pass_count(const ShaderPreset* preset);
int preset_history_depth(const ShaderPreset* preset);
// A parameter's value, or NaN when the chain has no such parameter.
float preset_parameter_value(const ShaderPreset* preset, const char* name);
// Pass N's (1-based) output size of the last run.
void preset_pass_output_size(const ShaderPreset* preset, int pass, int* w, int* h);
// True when lookup texture I holds a picture.
bool preset_texture_loaded(const ShaderPreset* preset, int i);

// The program's folder for "assets/shaders/..." presets (default: the executable's folder).
void preset_set_base_dir(const char* dir);
