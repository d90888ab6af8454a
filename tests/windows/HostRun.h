#pragma once
// One host session with Vesk Goo, played the same way by the Windows test
// host (VeskGoo.dll in a WGL context under wine) and by the Linux comparison
// (VeskGoo.so in a headless EGL context), so their frames can be compared:
// plug-in information, the parameter table, instantiate, frames of a moving
// figure with alpha, a parameter change half way, de-instantiate. Every step
// is checked as a host would (replies, GL errors, the host's GL state around
// each call) through the wintest vocabulary.
//
// The module's animation must follow the host's clock, not the wall clock:
// both sides run with FX_DEMO_CLOCK set.

#include "programs/kit/Image.h"
#include "programs/kit/Module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostrun {

constexpr int kWidth = 192;
constexpr int kHeight = 108;
constexpr int kFrames = 16;
constexpr int kChangeFrame = 8; // the frame before which the palette and gloss change
constexpr double kFrameSeconds = 1.0 / 24.0;

// The figure the host feeds on frame `frame`: a stick figure walking to the
// right and swinging its arms, premultiplied, with soft (one pixel) edges over
// transparency. Drawn with + - * / and sqrt only, which every C runtime
// rounds alike, so both sides feed identical bytes.
hostkit::RGBAImage testFigure(int frame);

// Plays the session; returns the output of every frame (RGBA8, bottom row
// first), or fewer when a step failed (the failure is checked).
std::vector<hostkit::RGBAImage> play(const hostkit::Module& module);

// Frames on disk: a text line "VESKFRAMES width height count" and the RGBA8
// pixels of each frame after it.
bool writeFrames(const std::string& path, const std::vector<hostkit::RGBAImage>& frames);
bool readFrames(const std::string& path, std::vector<hostkit::RGBAImage>& frames, std::string& error);

} // namespace hostrun
