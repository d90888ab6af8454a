#pragma once
// Loudness and three frequency bands of an audio spectrum, smoothed over time.

#include <vector>

namespace ffglqs {

struct AudioAnalysis {
    float loudness = 0.0f;
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    int sampleRate = 44100;
    std::vector<float> bins;

    void SetSampleRate(int rate) { sampleRate = rate > 0 ? rate : 44100; }
    // Reads `bins` (magnitudes over 0 .. half the sample rate).
    void Update();
};

} // namespace ffglqs
