/*
 * Turns rates, FFT settings and clock times into the texts of the readouts. Both FFT functions
 * first settle a bin count and a bin width, then share Readout for the formatting; a width of 0.0
 * is their way of saying that there is none.
 */
#include "mainwindow/Readouts.h"

#include "core/TextFormat.h"
#include "core/TimeBaseTables.h"

#include <cmath>
#include <cstdio>

namespace Tessaryn {

namespace {

constexpr const wchar_t* kNoFigure = L"--";

std::wstring Period(double rate)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative rates.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return kNoFigure;
    std::wstring text;
    FormatPeriod(rate, text);
    return text;
}

// "15.62 kHz": the scaled figure with the kilo prefix written small.
std::wstring FrequencyText(double hz)
{
    std::wstring text = FormatScaled(hz);
    if (!text.empty() && text.back() == L'K')
        text.back() = L'k';
    return text + L"Hz";
}

FftReadout Readout(const FftSettings& fft, long long bins, double binWidth)
{
    FftReadout out;
    out.windowKey = FftWindowTextKey(fft.window);
    out.bins = std::to_wstring(bins);
    if (bins > 0 && binWidth > 0.0 && std::isfinite(binWidth)) {
        out.binWidth = FrequencyText(binWidth);
        // The time one transform needs is the reciprocal of its bin width, so 1000 Hz per bin
        // means 1 ms.
        out.gate = Period(binWidth);
    } else {
        out.binWidth = kNoFigure;
        out.gate = kNoFigure;
    }
    return out;
}

} // namespace

int FftRangeSampleRate(int rangeIndex)
{
    const int32_t span = FftSpanHz(rangeIndex);  // the span of the range, as its axis shows it
    return span > 0 ? span : 20000000;
}

SampleReadout SampleReadoutTexts(double rate, long long count)
{
    SampleReadout out;
    out.interval = Period(rate);
    // The fraction is cut off, not rounded, and the rate must fit an int.
    out.rate = FormatCount(int(rate));
    out.count = std::to_wstring(count);
    return out;
}

FftReadout FrequencyFftReadout(const FftSettings& fft)
{
    const long long bins = fft.points;
    return Readout(fft, bins, bins > 0 ? double(FftRangeSampleRate(fft.rangeIndex)) / double(bins) : 0.0);
}

FftReadout ScopeFftReadout(const FftSettings& fft, const TimeBaseRecord& row)
{
    long long n = fft.points;
    // With 8192 points set and 3000 on screen, n goes 8192, 4096, 2048. If the row has no points,
    // n reaches 0 and the loop ends there.
    while (n > row.effectivePoints && n > 0)
        n /= 2;
    double width = 0.0;
    // The band is half the effective rate, held at 20000000 from a rate of 40000000 upwards, where
    // both formulas agree. A rate of 10000000 with 2048 bins gives about 2441.4 Hz.
    if (n > 0)
        width = row.effectiveRate < 40000000 ? double(row.effectiveRate) * 0.5 / double(n) : 20000000.0 / double(n);
    return Readout(fft, n, width);
}

std::wstring ClockDateText(const std::tm& local)
{
    wchar_t text[32];
    // tm counts years from 1900 and months from 0, so 124, 0 and 5 read "2024/01/05".
    std::swprintf(text, 32, L"%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::wstring ClockTimeText(const std::tm& local)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace Tessaryn
