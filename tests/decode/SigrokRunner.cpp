/*
 * Packs 0/1 channel levels into a temporary file, has sigrok-cli decode it through the shell, and
 * parses its printed lines into annotations. Float samples pass through Threshold first, so the
 * caller picks the comparison that suits its decoder. Failures come back through the ok flag and
 * an empty or partial list, not as exceptions from this code.
 */
#include "SigrokRunner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Tessaryn::TestKit {

std::vector<uint8_t> Threshold(const std::vector<float>& samples, float threshold, bool inclusive)
{
    std::vector<uint8_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A sample exactly at the threshold is the only case that differs: 1.65 against 1.65f
        // gives 1 when inclusive, otherwise 0.
        out[i] = inclusive ? samples[i] >= threshold : samples[i] > threshold;
    }
    return out;
}

bool SigrokAvailable()
{
    return std::system("sigrok-cli --version > /dev/null 2>&1") == 0;
}

std::vector<SigrokAnnotation> RunSigrok(const LogicCapture& capture, const std::string& decoders,
                                        const std::string& annotations, bool* ok)
{
    std::vector<SigrokAnnotation> out;
    if (ok != nullptr) {
        *ok = false;
    }
    // Each sample is packed into one byte with one bit per channel, hence the limit of 8.
    if (capture.channels.empty() || capture.channels.size() > 8) {
        return out;
    }
    // A writable array, because mkstemp replaces the X's in place.
    char path[] = "/tmp/tessaryn-sigrok-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return out;
    }
    close(fd);
    {
        const std::size_t n = capture.channels[0].size();
        std::vector<uint8_t> bytes(n, 0);
        for (std::size_t c = 0; c < capture.channels.size(); ++c) {
            // The first channel sets the length: longer channels are cut, shorter ones read as 0
            // past their end.
            for (std::size_t i = 0; i < n && i < capture.channels[c].size(); ++i) {
                // Channel c becomes bit c: channels 0 and 2 high give 5.
                bytes[i] |= static_cast<uint8_t>((capture.channels[c][i] & 1u) << c);
            }
        }
        // The stream's scope ends before the command starts, so the data is flushed by then.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ostringstream cmd;
    cmd.precision(17);
    // Every part of the command is made here (decoder options and a mkstemp path): no
    // outside text reaches the shell.
    cmd << "sigrok-cli -I binary:numchannels=" << capture.channels.size()
        << ":samplerate=" << static_cast<long long>(capture.sampleRate) << " -i " << path << " -P " << decoders
        << " -A " << annotations << " --protocol-decoder-samplenum 2>/dev/null";
    FILE* p = popen(cmd.str().c_str(), "r");
    if (p != nullptr) {
        char line[4096];
        while (std::fgets(line, sizeof line, p) != nullptr) {
            SigrokAnnotation a;
            long long s = 0, e = 0;
            int used = 0;
            // "12-20 uart-1: 41" gives 12, 20 and used = 6, where the decoder name begins.
            if (std::sscanf(line, "%lld-%lld %n", &s, &e, &used) < 2) {
                continue;
            }
            std::string rest(line + used);
            while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) {
                rest.pop_back();
            }
            // Only the first ": " splits, so a text like "Data read: 71" stays whole.
            const auto colon = rest.find(": ");
            if (colon == std::string::npos) {
                continue;
            }
            a.startSample = s;
            a.endSample = e;
            a.decoder = rest.substr(0, colon);
            a.text = rest.substr(colon + 2);
            out.push_back(std::move(a));
        }
        // pclose waits for the command and returns its status; a run without annotations can still
        // be ok.
        const int status = pclose(p);
        if (ok != nullptr) {
            *ok = status == 0;
        }
    }
    std::remove(path);
    return out;
}

}  // namespace Tessaryn::TestKit
