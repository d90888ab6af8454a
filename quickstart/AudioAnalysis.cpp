/*
 * Reduces the magnitude spectrum in `bins` to a loudness and the mean magnitude of a low (under
 * 250 Hz), mid (to 4000 Hz) and high band, each eased toward its new value on every Update call.
 */
#include "quickstart/AudioAnalysis.h"

#include <cmath>

namespace ffglqs {

void AudioAnalysis::Update()
{
    if (bins.empty())
        return;
    const float nyquist = static_cast<float>(sampleRate) * 0.5f;
    const float hzPerBin = nyquist / static_cast<float>(bins.size());
    float sums[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};
    float total = 0.0f;
    for (size_t i = 0; i < bins.size(); ++i) {
        // Non-finite magnitudes count as silence.
        const float m = std::isfinite(bins[i]) ? std::fabs(bins[i]) : 0.0f;
        // Bins go by their centre: 44100 Hz over 2048 bins gives about 10.77 Hz each, so bin 22
        // (about 242 Hz) is low and bin 23 (about 253 Hz) is mid.
        const float hz = (static_cast<float>(i) + 0.5f) * hzPerBin;
        const int band = hz < 250.0f ? 0 : (hz < 4000.0f ? 1 : 2);
        sums[band] += m;
        ++counts[band];
        total += m;
    }
    // Exponential smoothing keeps the bands from flickering frame to frame.
    const float keep = 0.8f;
    auto smooth = [keep](float& value, float target) { value = value * keep + target * (1.0f - keep); };
    smooth(loudness, total / static_cast<float>(bins.size()));
    smooth(low, counts[0] ? sums[0] / static_cast<float>(counts[0]) : 0.0f);
    smooth(mid, counts[1] ? sums[1] / static_cast<float>(counts[1]) : 0.0f);
    smooth(high, counts[2] ? sums[2] / static_cast<float>(counts[2]) : 0.0f);
}

} // namespace ffglqs
