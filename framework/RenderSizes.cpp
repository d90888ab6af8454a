/*
 * Pure arithmetic for the pipeline's target sizes and the render-scale factor. Each size function
 * scales a viewport or texture size, clamps every side through roundedSide or truncatedSide, and
 * some then shrink the result into a pixel budget. The clamps run before any cast to int, so huge
 * or NaN inputs end at a fixed bound instead of an undefined conversion.
 */
#include "framework/RenderSizes.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

// A side from a real value: rounded (halves away from zero), at least
// `minimum`, at most maxTargetSide. NaN falls to the minimum.
int roundedSide(double value, int minimum)
{
    // Written as a negation because NaN fails every comparison, so NaN lands here along with
    // values below the minimum.
    if (!(value >= minimum))
        return minimum;
    // The cap is checked before rounding, so a value far beyond int's range never reaches the
    // cast.
    if (value >= maxTargetSide)
        return maxTargetSide;
    return std::max(minimum, static_cast<int>(std::round(value)));
}

// Same clamps as roundedSide, but toward zero, so a side shrunk to fit a budget never rounds back
// up past it.
int truncatedSide(double value, int minimum)
{
    if (!(value >= minimum))
        return minimum;
    if (value >= maxTargetSide)
        return maxTargetSide;
    return static_cast<int>(std::trunc(value));
}

// Shrinks a size with its aspect kept until it holds at most `pixelBudget`
// pixels; sides are truncated, never below `minimum`.
Size fitIntoPixelBudget(Size size, double pixelBudget, int minimum)
{
    // Example: 3840 x 2160 is 8,294,400 pixels; against 2,073,600 the ratio is 4, f is 0.5, and
    // the result is 1920 x 1080.
    const double ratio = static_cast<double>(size.width) * static_cast<double>(size.height) / pixelBudget;
    if (ratio <= 1.0)
        return size;
    const double f = 1.0 / std::sqrt(ratio);
    return {truncatedSide(size.width * f, minimum), truncatedSide(size.height * f, minimum)};
}

} // namespace

// The fixed options return before the output size is looked at; only Auto and unknown indices
// reach the area rule.
float renderScaleFactor(int option, int width, int height)
{
    switch (option) {
    case renderScaleFull:
        return 1.0f;
    case renderScale75:
        return 0.75f;
    case renderScale50:
        return 0.5f;
    default:
        break;
    }
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    // Checking the sides as well as the product catches two negative sides, whose product would be
    // positive.
    if (width <= 0 || height <= 0 || pixels <= 1.0)
        return 1.0f;
    // Example: 7680 x 4320 gives sqrt(0.25) = 0.5, which is below 0.92, so 0.5. 4096 x 2160 gives
    // about 0.968, so 1.
    const double s = std::sqrt(autoScalePixelBudget / pixels);
    return s < autoScaleThreshold ? static_cast<float>(s) : 1.0f;
}

int fieldHeightFor(int storedWidth, int storedHeight)
{
    const double w = std::max(1, storedWidth);
    const double h = std::max(1, storedHeight);
    // roundedSide caps only at maxTargetSide, so the tighter field cap is applied here. Example:
    // 1920 x 1080 gives 480 * 1080 / 1920 = 270.
    return std::min(roundedSide(fieldWidth * h / w, minFieldHeight), maxFieldHeight);
}

Size fieldSize(int storedWidth, int storedHeight)
{
    return {fieldWidth, fieldHeightFor(storedWidth, storedHeight)};
}

Size renderSize(int width, int height, float renderScale)
{
    // Single-precision products, as the shaders' resolution is a float pair.
    const float w = static_cast<float>(width) * renderScale;
    // Example: 1920 x 1080 at 0.75 gives 1440 x 810.
    const float h = static_cast<float>(height) * renderScale;
    return {roundedSide(w, minRenderSide), roundedSide(h, minRenderSide)};
}

Size stabSize(unsigned int hardwareWidth, unsigned int hardwareHeight, float renderScale, Size render)
{
    // The unsigned side is clamped before the cast, so a value above INT_MAX cannot turn negative.
    const auto side = [](unsigned int hardware) {
        return static_cast<int>(std::clamp(hardware, 1u, static_cast<unsigned int>(maxTargetSide)));
    };
    Size size{side(hardwareWidth), side(hardwareHeight)};
    // 0.999 rather than 1 lets a factor that is 1 up to float error count as full size.
    if (renderScale < 0.999f) {
        size.width = std::min(size.width, std::max(1, render.width));
        size.height = std::min(size.height, std::max(1, render.height));
    }
    return size;
}

Size budgetedSize(int width, int height, float scale)
{
    const float w = static_cast<float>(width) * scale;
    const float h = static_cast<float>(height) * scale;
    // Example: 3840 x 2160 at scale 1 stays 3840 x 2160 here, then fitIntoPixelBudget halves it to
    // 1920 x 1080.
    const Size scaled{roundedSide(w, minBudgetedSide), roundedSide(h, minBudgetedSide)};
    return fitIntoPixelBudget(scaled, budgetedSizeArea, minBudgetedSide);
}

Size preSize(Size render, float preScale, int prePixelBudget, Size preFixedSize)
{
    if (preFixedSize.width > 0)
        return preFixedSize;

    float s = preScale;
    const float rh = static_cast<float>(render.height);
    // Example: a 2160-high render at preScale 0.25 would give 540, so s becomes 720 / 2160 and the
    // height 720.
    if (render.height > minPreHeight) {
        if (rh * s < static_cast<float>(minPreHeight))
            s = static_cast<float>(minPreHeight) / rh;
    } else if (rh * s < rh) {
        s = 1.0f;
    }
    const float w = static_cast<float>(render.width) * s;
    const float h = rh * s;
    const Size scaled{roundedSide(w, minBudgetedSide), roundedSide(h, minBudgetedSide)};
    // A budget below 4096 is raised to it.
    return fitIntoPixelBudget(scaled, std::max(minPrePixelBudget, prePixelBudget), minBudgetedSide);
}

} // namespace fx
