#pragma once
// Loading of the OpenGL functions for whichever context is current, without exposing GL
// headers: each context passes its own GetProcAddress (OSMesa, SDL, EGL).

#include <cstdint>
#include <string>
#include <vector>

namespace engine::render {

using GlProc = void (*)();
using GlGetProc = GlProc (*)(const char* name);

// Loads every entry point through `getProc`; false and `error` naming the missing function
// when one is absent. Loading again with the same `getProc` is free.
bool LoadGl(GlGetProc getProc, std::string& error);
// Drops the loaded functions, when their context goes away.
void ForgetGl();
// True once LoadGl has succeeded for the current context.
bool GlLoaded();
// Context version string ("4.5 (Core Profile) Mesa ..."), empty before loading.
std::string GlVersion();
// Waits until every submitted GL command has finished.
void FinishGl();
// The bound draw framebuffer's pixels as RGBA8, rows top-down.
std::vector<std::uint8_t> ReadFramebufferRgba(int width, int height);

}  // namespace engine::render
