#pragma once
// The size rules of the framework's render targets and the render-scale
// factor. Plain arithmetic, no GL: the frame pipeline asks these functions
// every frame and (re)allocates a target when the answer changes.
//
// Precision and rounding follow the effect family's established numbers:
// "rounded" is to the nearest integer with halves away from zero,
// "truncated" is toward zero. Every side is capped at maxTargetSide so an
// absurd viewport or texture size can neither overflow the arithmetic nor ask
// GL for more than every OpenGL 4.1 driver must accept.

namespace fx {

struct Size {
    int width = 0;
    int height = 0;
};

inline bool operator==(Size a, Size b) { return a.width == b.width && a.height == b.height; }
inline bool operator!=(Size a, Size b) { return !(a == b); }

// The option indices of the "Render_Scale" parameter.
enum RenderScaleOption : int {
    renderScaleAuto = 0,
    renderScaleFull = 1,
    renderScale75 = 2,
    renderScale50 = 3,
};

constexpr int fieldWidth = 480;
constexpr int minFieldHeight = 16;
// The physics gradient target covers the field and this many texels beyond
// each edge: the flow window reaches three texels out, its filtering one more.
constexpr int physicsGradientMargin = 4;
constexpr int minRenderSide = 16;
constexpr int minBudgetedSide = 8;
// GL_MAX_TEXTURE_SIZE is at least this on every OpenGL 4.1 implementation.
constexpr int maxTargetSide = 16384;
// The field stops short of that by the gradient target's margins, which must
// fit too.
constexpr int maxFieldHeight = maxTargetSide - 2 * physicsGradientMargin;

// "Auto" keeps outputs up to about 1.18 times the area of 3840 x 2160 at full
// size and scales larger ones down to that area.
constexpr double autoScalePixelBudget = 8294400.0;
constexpr double autoScaleThreshold = 0.92;
// Echo slots and memory targets never exceed the area of 1920 x 1080.
constexpr double budgetedSizeArea = 2073600.0;
constexpr int defaultPrePixelBudget = 1036800;
constexpr int minPrePixelBudget = 4096;
// The pre-pass target is at least this high when the render size is higher.
constexpr int minPreHeight = 720;

// Factor of the "Render_Scale" option for an output of width x height:
// "Full" 1, "75%" 0.75, "50%" 0.5; "Auto" (and any unknown index)
// sqrt(8,294,400 / (w h)) when that is below 0.92, else 1. An empty or
// negative output gives 1.
float renderScaleFactor(int option, int width, int height);

// Height of the 480-pixel-wide field for the stored viewport: at least 16,
// keeping the viewport's aspect (a degenerate side counts as 1), at most
// maxFieldHeight.
int fieldHeightFor(int storedWidth, int storedHeight);
Size fieldSize(int storedWidth, int storedHeight);

// The output viewport scaled by renderScale, each side at least 16.
Size renderSize(int width, int height, float renderScale);

// Size of the stabilised input and reveal pairs: the input texture's hardware
// size (each side at least 1), capped at the render size while the output is
// rendered reduced (renderScale below 0.999).
Size stabSize(unsigned int hardwareWidth, unsigned int hardwareHeight, float renderScale, Size render);

// Echo slots (scale = historyScale) and memory targets (scale = stateScale):
// the output viewport scaled, each side at least 8, then shrunk with its
// aspect kept to at most the area of 1920 x 1080.
Size budgetedSize(int width, int height, float scale);

// The pre-pass target from the render size and preScale: at least 720 high
// for taller renders, full size for renders up to 720 high, then shrunk into
// max(4096, prePixelBudget) pixels. A fixed size with a positive width wins
// over every other rule.
Size preSize(Size render, float preScale, int prePixelBudget, Size preFixedSize);

} // namespace fx
