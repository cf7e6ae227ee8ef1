#pragma once
// Runs sigrok-cli's protocol decoders on thresholded test samples: the independent
// cross-check of our decoders.
#include <cstdint>
#include <string>
#include <vector>

namespace Tessaryn::TestKit {

struct SigrokAnnotation {
    int64_t startSample = 0;
    int64_t endSample = 0;
    std::string decoder;  // "uart-1", "i2c-1" ...
    std::string text;
};

// Logic levels (0/1) of up to 8 channels, one byte per sample.
struct LogicCapture {
    std::vector<std::vector<uint8_t>> channels;
    double sampleRate = 0;
};

// Thresholds samples: above (or at, when `inclusive`) the threshold is 1.
std::vector<uint8_t> Threshold(const std::vector<float>& samples, float threshold, bool inclusive);

bool SigrokAvailable();
// Writes the capture as sigrok binary input to a temporary file and runs
//   sigrok-cli -I binary:numchannels=N:samplerate=R -i FILE -P <decoders> -A <annotations>
// returning the annotations in output order. `ok` is false when sigrok-cli failed.
std::vector<SigrokAnnotation> RunSigrok(const LogicCapture& capture, const std::string& decoders,
                                        const std::string& annotations, bool* ok = nullptr);

}  // namespace Tessaryn::TestKit
