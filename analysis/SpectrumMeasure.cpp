#include "analysis/SpectrumMeasure.h"

#include "analysis/FftCore.h"

#include <algorithm>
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

// The unit text of a level: the one the spectrum's axis shows.
const char* LevelUnitText(int unit)
{
    switch (unit) {
    case SPECTRUM_UNIT_DBV:
        return "dBV";
    case SPECTRUM_UNIT_DBU:
        return "dBu";
    case SPECTRUM_UNIT_DBM:
        return "dBm";
    case SPECTRUM_UNIT_DB_REF:
        return "dB";
    default:
        return "V";  // the trace is drawn in linear volts
    }
}

// A linear amplitude in the level's unit (a value of 0 or less stays as it is, as the unit
// rules have it).
float ToLevel(float amplitude, const SpectrumLevelUnit& unit)
{
    ConvertSpectrumUnit(unit.unit, 1, &amplitude, unit.impedance, unit.reference);
    return amplitude;
}

// A level already in the unit.
std::string FormatLevel(float level, const SpectrumLevelUnit& unit)
{
    return std::isfinite(level) ? Bounded("%.3f %s", "%.4g %s", level, LevelUnitText(unit.unit)) : "- -";
}

// Sum of P[first..last], clipped to the spectrum.
double BandSum(const float* P, int n, int first, int last)
{
    double sum = 0.0;
    for (int i = std::max(first, 0); i <= last && i < n; ++i) {
        sum += P[i];
    }
    return sum;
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
    row.valueText = FormatValue(value, type, levelUnit_);
    if (type == SPECTRUM_PEAK_LEVEL) {
        // A level: the statistics of the levels in the trace's unit; in dB their spread is a
        // difference in dB.
        std::vector<float> levels(y);
        for (float& level : levels) {
            level = ToLevel(level, levelUnit_);
        }
        const HistoryStatistics db = SummariseHistory(levels);
        row.maxText = FormatLevel(db.maximum, levelUnit_);
        row.minText = FormatLevel(db.minimum, levelUnit_);
        row.meanText = FormatLevel(static_cast<float>(db.mean), levelUnit_);
        const char* spread = levelUnit_.unit >= SPECTRUM_UNIT_DBV && levelUnit_.unit <= SPECTRUM_UNIT_DB_REF ? "dB" : "V";
        row.deviationText = std::isfinite(db.deviation) ? Bounded("%.3f %s", "%.4g %s", db.deviation, spread) : "- -";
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
    // A window spreads each line over its main lobe: the bands take in the whole lobe, so that
    // none of a line's power is counted as noise.
    const int lobe = std::max(window_.lobeHalfWidth, 0);
    const int halfBand = std::max(1, lobe);
    for (int k = 0; k < a.peakCount; ++k) {
        const int bin = a.peaks[k].bin;
        a.bands[k] = static_cast<float>(BandSum(P, n, bin - halfBand, bin + halfBand));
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
        const int halfF2 = std::max(2, lobe);
        a.fundamentalBand = static_cast<float>(BandSum(P, n, b0 - halfF2, b0 + halfF2));
    }
    a.dc = static_cast<float>(BandSum(P, n, 0, std::max(1, lobe)));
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
        // One-sided, as the bins' amplitudes: the square of a constant part plus the squared
        // amplitudes of the sines, that is twice the mean square less the parts without a
        // mirror image (bin 0 and bin n/2). The mean square is the sum over all n bins
        // (Parseval) taken back by the window's noise factor, so a steady signal reads the same
        // in every window however the window spreads it over the bins.
        if (n < 2) {
            return static_cast<float>(std::sqrt(static_cast<double>(P[0])) / n);
        }
        const int h = n / 2;
        double twoSided = static_cast<double>(P[0]) + P[h];
        for (int i = 1; i < h; ++i) {
            twoSided += 2.0 * P[i];
        }
        const double factor = window_.noiseFactor > 0.0 ? window_.noiseFactor : 1.0;
        const double square = 2.0 * twoSided / factor - P[0] - P[h];
        return static_cast<float>(std::sqrt(std::max(square, 0.0)) / n);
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

std::string CSpectrumMeasure::FormatValue(float value, int type, const SpectrumLevelUnit& unit)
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
    case SPECTRUM_PEAK_LEVEL:
        return FormatLevel(ToLevel(value, unit), unit);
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
