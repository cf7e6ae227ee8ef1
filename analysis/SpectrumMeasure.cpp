#include "analysis/SpectrumMeasure.h"

#include "analysis/FftCore.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Tessaryn {

namespace {

constexpr std::size_t kMaxText = 19;

float Decibels(double ratio) { return static_cast<float>(10.0 * std::log10(ratio)); }

// printf-style text of at most kMaxText characters: a value too long for the fixed-point form
// falls back to four significant digits.
std::string Bounded(const char* format, const char* compactFormat, double value, const char* unit)
{
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, format, value, unit);
    if (length < 0 || static_cast<std::size_t>(length) > kMaxText) {
        length = std::snprintf(buffer, sizeof buffer, compactFormat, value, unit);
    }
    if (length < 0) {
        return std::string();
    }
    std::string text(buffer);
    if (text.size() > kMaxText) {
        text.resize(kMaxText);
    }
    return text;
}

// A peak level is measured in dBV whatever unit the spectrum is drawn in.
constexpr const char* kLevelUnit = "dBV";

// A level already in dB (a linear value of 0 or less stays as it is, as the unit rules have it).
std::string FormatLevel(float level)
{
    return std::isfinite(level) ? Bounded("%.3f %s", "%.4g %s", level, kLevelUnit) : "- -";
}

} // namespace

HistoryStatistics SummariseHistory(const std::vector<float>& values)
{
    HistoryStatistics s;
    if (values.empty()) {
        return s;
    }
    s.minimum = values.front();
    s.maximum = values.front();
    double sum = 0.0;
    for (float v : values) {
        s.minimum = std::fmin(s.minimum, v);
        s.maximum = std::fmax(s.maximum, v);
        sum += v;
    }
    s.mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (float v : values) {
        squares += (v - s.mean) * (v - s.mean);
    }
    s.deviation = std::sqrt(squares / static_cast<double>(values.size()));
    return s;
}

CSpectrumMeasure::~CSpectrumMeasure()
{
    results_.clear();
    items_.clear();
}

void CSpectrumMeasure::AddItem(MeasureItem item) { items_.push_back(MeasureHistoryEntry{item, {}}); }

void CSpectrumMeasure::RemoveResults(int sourceId)
{
    std::erase_if(results_, [sourceId](const MeasureResult& row) { return row.channel == sourceId; });
}

void CSpectrumMeasure::MeasureSource(const float* power, int n, int sourceId, float fullScale)
{
    fullScale_ = fullScale;
    for (MeasureHistoryEntry& entry : items_) {
        if (entry.item.channel != sourceId) {
            continue;
        }
        const float x = SpectrumValue(power, n, entry.item.type);
        entry.values.push_back(x);
        if (entry.values.size() > kMeasureHistoryLength) {
            entry.values.erase(entry.values.begin());
        }
        AppendResult(entry, x);
    }
}

void CSpectrumMeasure::AppendResult(const MeasureHistoryEntry& entry, float value)
{
    const std::vector<float>& y = entry.values;
    const int type = entry.item.type;
    const HistoryStatistics stats = SummariseHistory(y);
    MeasureResult row;
    row.viewId = entry.item.viewId;
    row.itemNumber = entry.item.itemNumber;
    row.channel = entry.item.channel;
    row.type = type;
    row.part = entry.item.part;
    row.countText = std::to_string(y.size());
    row.valueText = FormatValue(value, type);
    if (type == SPECTRUM_PEAK_LEVEL) {
        // A level: the statistics of the levels in dB; their spread is a difference in dB.
        std::vector<float> levels(y);
        ConvertSpectrumUnit(SPECTRUM_UNIT_DBV, static_cast<int>(levels.size()), levels.data(), 600.0f, 774.6f);
        const HistoryStatistics db = SummariseHistory(levels);
        row.maxText = FormatLevel(db.maximum);
        row.minText = FormatLevel(db.minimum);
        row.meanText = FormatLevel(static_cast<float>(db.mean));
        row.deviationText = std::isfinite(db.deviation) ? Bounded("%.3f %s", "%.4g %s", db.deviation, "dB") : "- -";
    } else {
        row.maxText = FormatValue(stats.maximum, type);
        row.minText = FormatValue(stats.minimum, type);
        row.meanText = FormatValue(static_cast<float>(stats.mean), type);
        row.deviationText = FormatValue(static_cast<float>(stats.deviation), type);
    }
    results_.push_back(std::move(row));
}

void CSpectrumMeasure::AnalyseHarmonics(const float* P, int n)
{
    HarmonicAnalysis a;  // peaks that this spectrum does not reach stay zero
    const int h = n / 2;
    int b = 0;
    float best = -1000000.0f;
    for (int k = 0; k <= h && k < n; ++k) {
        if (P[k] > best) {
            best = P[k];
            b = k;
        }
    }
    for (int k = 0; k < 8; ++k) {
        const long long centre = static_cast<long long>(k + 1) * b;
        if (centre >= n) {
            break;
        }
        int candidate = static_cast<int>(centre);
        const int c = candidate;
        for (int offset : {-1, 1, -2, 2}) {
            const int i = c + offset;
            if (i >= 0 && i < n && P[i] > P[candidate]) {
                candidate = i;
            }
        }
        a.peaks[k] = {P[candidate], candidate};
        a.peakCount = k + 1;
    }
    for (int k = 0; k < a.peakCount; ++k) {
        const int bin = a.peaks[k].bin;
        float band = P[bin];
        if (bin - 1 >= 0) {
            band += P[bin - 1];
        }
        if (bin + 1 < n) {
            band += P[bin + 1];
        }
        a.bands[k] = band;
    }
    for (int k = 1; k < 8; ++k) {
        a.harmonics += a.bands[k];
    }
    double total = 0.0;
    for (int i = 0; i < h; ++i) {
        total += P[i];
    }
    a.total = static_cast<float>(total);
    if (a.peakCount > 0) {
        const int b0 = a.peaks[0].bin;
        for (int i = b0 - 2; i <= b0 + 2; ++i) {
            if (i >= 0 && i < n) {
                a.fundamentalBand += P[i];
            }
        }
    }
    a.dc = P[0] + (n > 1 ? P[1] : 0.0f);
    a.noise = a.total - a.dc - a.fundamentalBand - a.harmonics;
    analysis_ = a;
}

float CSpectrumMeasure::SpectrumValue(const float* P, int n, int type)
{
    if (P == nullptr || n <= 0) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    AnalyseHarmonics(P, n);
    const HarmonicAnalysis& a = analysis_;
    const float q0 = a.peaks[0].power;
    const double b0 = a.bands[0];
    const auto amplitude = [&](int peak) { return BinAmplitude(a.peaks[peak].power, a.peaks[peak].bin, n); };
    switch (type) {
    case SPECTRUM_PEAK_LEVEL:
    case SPECTRUM_PEAK_AMPLITUDE:
        return amplitude(0);
    case SPECTRUM_TOTAL_POWER: {
        // One-sided, as the bins' amplitudes: the constant part (bin 0) has no mirror image
        // and counts once.
        double mirrored = 0.0;
        for (int i = 1; i < n / 2; ++i) {
            mirrored += P[i];
        }
        return static_cast<float>(std::sqrt(static_cast<double>(P[0]) + 4.0 * mirrored) / n);
    }
    case SPECTRUM_THD:
        return static_cast<float>(std::sqrt(a.harmonics / b0));
    case SPECTRUM_THD_DB:
        return Decibels(a.harmonics / b0);
    case SPECTRUM_THD_N_DB:
        return Decibels((static_cast<double>(a.noise) + a.harmonics) / b0);
    case SPECTRUM_SFDR_DB: {
        float spur = a.peaks[1].power;
        for (int k = 2; k < 8; ++k) {
            if (a.peaks[k].power > spur) {
                spur = a.peaks[k].power;
            }
        }
        return Decibels(static_cast<double>(q0) / spur);
    }
    case SPECTRUM_SINAD_DB:
        return Decibels(a.fundamentalBand / (static_cast<double>(a.noise) + a.harmonics));
    case SPECTRUM_SNR_DB:
        return Decibels(static_cast<double>(a.fundamentalBand) / a.noise);
    case SPECTRUM_PEAK_PAIR_RATIO: {
        // Fundamental amplitude over the second harmonic's amplitude.
        const double first = amplitude(0);
        const double second = amplitude(1);
        return static_cast<float>(first / second);
    }
    default:  // SPECTRUM_PEAK_FREQUENCY and any unknown type
        return static_cast<float>(static_cast<double>(a.peaks[0].bin) * fullScale_ / n);
    }
}

std::string CSpectrumMeasure::FormatValue(float value, int type)
{
    if (type < SPECTRUM_FIRST || type > SPECTRUM_LAST) {
        return std::string();
    }
    if (!std::isfinite(value)) {
        return "- -";
    }
    switch (type) {
    case SPECTRUM_PEAK_FREQUENCY:
        return Bounded("%.6f %s", "%.4g %s", value, "MHz");
    case SPECTRUM_PEAK_LEVEL: {
        float level = value;
        ConvertSpectrumUnit(SPECTRUM_UNIT_DBV, 1, &level, 600.0f, 774.6f);
        return FormatLevel(level);
    }
    case SPECTRUM_PEAK_AMPLITUDE:
    case SPECTRUM_PEAK_PAIR_RATIO:
        return Bounded("%.3f%s", "%.4g%s", value, "");
    case SPECTRUM_TOTAL_POWER:
        return Bounded("%.3f %s", "%.4g %s", value, "W");
    case SPECTRUM_THD:
        return Bounded("%.3f %s", "%.4g %s", value * 100.0, "%");
    default:  // the decibel figures 47-51
        return Bounded("%.3f %s", "%.4g %s", value, "DB");
    }
}

} // namespace Tessaryn
