/*
 * Turns what a user types or steps in the time-base and trigger panel into record lengths, trigger
 * positions and an image name, without touching any window. Typed lengths go through a strict
 * reader, AcceptRecordLength, or a lenient one, ParseRecordLength; stepping tries the fixed list
 * first, then the strict reader, then the lenient one. Lengths in different units are compared as
 * sample counts. The only lasting state is constant tables built on first use.
 */
#include "mainwindow/TimeBasePanel.h"

#include "core/StoreSectionRecords.h"
#include "core/TimeBaseTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>

namespace Tessaryn {

namespace {

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(wint_t(c)));
    return text;
}

// An unknown unit counts as 0 samples. The product is formed in 64 bits because a parsed count can
// reach 2147483647, which with GS is about 2.1e18 and still fits.
long long Samples(const RecordLength& length)
{
    static const std::pair<const wchar_t*, long long> units[] = {
        {L"S", 1}, {L"KS", 1000}, {L"MS", 1000000}, {L"GS", 1000000000}};
    for (const auto& [unit, factor] : units)
        if (length.unit == unit)
            return (long long)length.count * factor;
    return 0;
}

} // namespace

bool ModeTakesRecordLength(int mode) { return mode == MODE_SCOPE || mode == MODE_DIGITAL; }

const std::vector<std::wstring>& RecordLengthList()
{
    // The runs give 5, 9, 10, 9, 8 and 10 entries, 51 in all, so "1 MS" lands at index 41, which
    // kDefaultRecordLengthEntry relies on. Keep them ascending: StepRecordLength takes the first
    // entry it meets from either end.
    static const std::vector<std::wstring> list = [] {
        std::vector<std::wstring> out;
        for (int n = 50; n <= 90; n += 10)
            out.push_back(std::to_wstring(n) + L" S");
        for (int n = 100; n <= 900; n += 100)
            out.push_back(std::to_wstring(n) + L" S");
        for (int n = 1; n <= 10; ++n)
            out.push_back(std::to_wstring(n) + L" KS");
        for (int n = 20; n <= 100; n += 10)
            out.push_back(std::to_wstring(n) + L" KS");
        for (int n = 200; n <= 900; n += 100)
            out.push_back(std::to_wstring(n) + L" KS");
        for (int n = 1; n <= 10; ++n)
            out.push_back(std::to_wstring(n) + L" MS");
        return out;
    }();
    return list;
}

RecordLength ParseRecordLength(const std::wstring& text)
{
    const std::wstring upper = Upper(text);
    // The leading integer as the C library reads it: blanks, a sign, digits.
    std::size_t i = 0;
    while (i < upper.size() && std::iswspace(wint_t(upper[i])))
        ++i;
    bool negative = false;
    if (i < upper.size() && (upper[i] == L'+' || upper[i] == L'-'))
        negative = upper[i++] == L'-';
    long long value = 0;
    // The cap is applied after each digit, so a long run of digits stays at 2147483647 and neither
    // value nor the cast below overflows.
    for (; i < upper.size() && upper[i] >= L'0' && upper[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + (upper[i] - L'0'), std::numeric_limits<int32_t>::max());
    RecordLength out;
    out.count = int32_t(negative ? -value : value);
    // The unit has to appear with its S: "5 K" reads as 5 S here, while AcceptRecordLength takes
    // it as 5 KS.
    out.unit = upper.find(L"GS") != std::wstring::npos   ? L"GS"
               : upper.find(L"MS") != std::wstring::npos ? L"MS"
               : upper.find(L"KS") != std::wstring::npos ? L"KS"
                                                         : L"S";
    return out;
}

std::optional<RecordLength> AcceptRecordLength(const std::wstring& text)
{
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && std::iswspace(wint_t(text[i])))
            ++i;
    };
    skipBlanks();
    // The number: digits with at most one decimal point, read without the C library's locale.
    std::string number;
    // Only digits and points are collected, so the narrowing to char loses nothing and a leading
    // sign leaves the number empty, which is refused.
    for (; i < text.size() && ((text[i] >= L'0' && text[i] <= L'9') || text[i] == L'.'); ++i)
        number.push_back(char(text[i]));
    if (number.empty() || number.size() > 32)
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars stops at a second point, so "1.2.3" ends early and is refused.
    if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    skipBlanks();
    std::wstring unit;
    for (; i < text.size() && !std::iswspace(wint_t(text[i])); ++i)
        unit.push_back(wchar_t(std::towupper(wint_t(text[i]))));
    skipBlanks();
    // Text after the unit is refused, as in "2 M S", where the unit ends at the blank after M.
    if (i != text.size())
        return std::nullopt;
    double factor = 0.0;
    if (unit.empty() || unit == L"S")
        factor = 1.0;
    else if (unit == L"K" || unit == L"KS")
        factor = 1e3;
    else if (unit == L"M" || unit == L"MS")
        factor = 1e6;
    else if (unit == L"G" || unit == L"GS")
        factor = 1e9;
    else
        return std::nullopt;
    const double exact = value * factor;
    const double samples = std::round(exact);
    // The tolerance absorbs the rounding of decimals that binary cannot hold exactly, yet refuses
    // 0.0015 KS, which is 1.5 samples. The range check also keeps the int32_t cast below in range.
    if (samples < 1.0 || samples > double(kMaxRecordSamples) || std::fabs(exact - samples) > 1e-3)
        return std::nullopt;
    const auto whole = int32_t(samples);
    // The largest unit is tried first: "1.5 MS" is 1500000 samples, not a whole number of MS, so
    // it becomes 1500 KS; 1500 samples stay 1500 S.
    if (whole % 1000000 == 0)
        return RecordLength{whole / 1000000, L"MS"};
    if (whole % 1000 == 0)
        return RecordLength{whole / 1000, L"KS"};
    return RecordLength{whole, L"S"};
}

std::wstring RecordLengthText(const RecordLength& length)
{
    return std::to_wstring(length.count) + L" " + length.unit;
}

// The blank counts: "1 ms" finds entry 41, but "1ms" gives -1.
int FindRecordLengthEntry(const std::wstring& text)
{
    const std::wstring upper = Upper(text);
    const auto& list = RecordLengthList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (Upper(list[i]) == upper)
            return int(i);
    return -1;
}

int StepRecordLength(const std::wstring& text, int direction)
{
    const auto& list = RecordLengthList();
    const int last = int(list.size()) - 1;
    if (const int i = FindRecordLengthEntry(text); i >= 0) {
        const int next = i + (direction < 0 ? -1 : 1);
        return next < 0 || next > last ? -1 : next;
    }
    // The strict reader goes first because it understands "600K" as 600 KS; the lenient one takes
    // over for text it refuses.
    const std::optional<RecordLength> typed = AcceptRecordLength(text);
    const long long samples = Samples(typed ? *typed : ParseRecordLength(text));
    if (direction < 0) {
        // Scanning down from the top with a strict comparison finds the nearest smaller entry:
        // 1500 KS steps down to 1 MS and, in the loop further below, up to 2 MS.
        for (int i = last; i >= 0; --i)
            if (Samples(ParseRecordLength(list[std::size_t(i)])) < samples)
                return i;
        return -1;
    }
    for (int i = 0; i <= last; ++i)
        if (Samples(ParseRecordLength(list[std::size_t(i)])) > samples)
            return i;
    return -1;
}

float StepTriggerPosition(float position, bool up)
{
    if (up) {
        // The limit lies just above 0.1, so a position of 0.1 with a small float error still takes
        // the fine step: 0.1 goes up to 0.11, then to 0.21. From 0.95 the step ends at 1.
        if (position < 1.0f)
            position = std::min(1.0f, position + (position < 0.101f ? 0.01f : 0.1f));
    } else if (position > 0.0f) {
        position = std::max(0.0f, position - (position < 0.101f ? 0.01f : 0.1f));
    }
    return position;
}

float ParseTriggerPercent(const std::wstring& text)
{
    wchar_t* end = nullptr;
    // wcstod stops at the first character that is no part of the number, so the per cent sign
    // written by TriggerPercentText does no harm: "25.00%" gives 0.25 and "150" gives 1.
    const double value = std::wcstod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return 0.0f;
    return float(std::clamp(value * 0.01, 0.0, 1.0));
}

std::wstring TriggerPercentText(float position)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%.2f%%", double(position) * 100.0);
    return text;
}

std::wstring TriggerSettingImage(const TriggerRecord& trigger, bool enabled)
{
    const wchar_t* symbol = L"Trig";
    // A falling edge on a usable button gives "images/TrigFall_en.png". Directions without a
    // symbol of their own fall back to the rising edge or the positive pulse.
    switch (trigger.EffectiveKind()) {
    case TRIG_EDGE:
    case TRIG_ADVANCED_EDGE:
    case TRIG_INTERVAL:
        symbol = trigger.direction == 1 ? L"TrigFall" : trigger.direction == 2 ? L"TrigBoth" : L"Trig";
        break;
    case TRIG_PULSE_WIDTH:
    case TRIG_SHORT_PULSE:
        symbol = trigger.direction == 7 ? L"TrigPulseNeg" : L"TrigPulsePos";
        break;
    case TRIG_WINDOW:
    case TRIG_WINDOW_PULSE_WIDTH:
    case TRIG_WINDOW_DROPOUT:
        symbol = L"TrigWindow";
        break;
    case TRIG_LEVEL_DROPOUT:
        symbol = L"TrigDropout";
        break;
    default:
        break;
    }
    return std::wstring(L"images/") + symbol + (enabled ? L"_en.png" : L"_dis.png");
}

} // namespace Tessaryn
