// Default bytes of the settings records that files store raw, and the value behaviour of
// the others.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "core/ChannelValueRecord.h"
#include "core/DigitalOptions.h"
#include "core/FftSettings.h"
#include "core/StoreSectionRecords.h"
#include "core/TriggerRecord.h"

namespace Tessaryn {
namespace {

template <typename T>
std::vector<uint8_t> BytesOf(const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

int32_t IntAt(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

float FloatAt(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    float v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

double DoubleAt(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    double v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Builds the expected image of a record from (offset, 32-bit word) pairs over zeros.
template <std::size_t N>
std::vector<uint8_t> Image(std::initializer_list<std::pair<std::size_t, uint32_t>> words)
{
    std::vector<uint8_t> out(N, 0);
    for (const auto& [offset, word] : words) {
        std::memcpy(out.data() + offset, &word, sizeof word);
    }
    return out;
}

uint32_t FloatBits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(RecordsTest, DefaultTriggerRecordBytes)
{
    // Even a record built on a dirty stack must give the same bytes: all padding is explicit.
    alignas(TriggerRecord) unsigned char dirty[sizeof(TriggerRecord)];
    std::memset(dirty, 0xCD, sizeof dirty);
    const TriggerRecord* placed = new (dirty) TriggerRecord; // default-initialised, no zeroing
    const std::vector<uint8_t> bytes = BytesOf(*placed);
    ASSERT_EQ(bytes.size(), 236u);

    std::vector<uint8_t> expected = Image<236>({
        {8, 0xFFFFFFFFu}, {24, 1}, {28, 1}, {60, 0xFFFFFFFFu}, {64, 0xFFFFFFFFu},
        {68, FloatBits(0.5f)}, {72, 0},
    });
    for (int c = 0; c < 4; ++c) {
        const std::size_t base = 76 + 40 * c;
        uint32_t channel = static_cast<uint32_t>(c);
        std::memcpy(&expected[base], &channel, 4);
        expected[base + 4] = c == 0 ? 1 : 0;
        const uint32_t windowCondition = 3;
        std::memcpy(&expected[base + 24], &windowCondition, 4);
    }
    EXPECT_EQ(bytes, expected);

    // The cases named for the record: -1 at 8, 60, 64; 1 at 24, 28 and the channel-A
    // enable byte 80; 0.5 at 68; channel indexes 0-3 at 76, 116, 156, 196.
    EXPECT_EQ(IntAt(bytes, 8), -1);
    EXPECT_EQ(IntAt(bytes, 60), -1);
    EXPECT_EQ(IntAt(bytes, 64), -1);
    EXPECT_EQ(IntAt(bytes, 24), 1);
    EXPECT_EQ(IntAt(bytes, 28), 1);
    EXPECT_EQ(bytes[80], 1);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 68), 0.5f);
    EXPECT_EQ(IntAt(bytes, 76), 0);
    EXPECT_EQ(IntAt(bytes, 116), 1);
    EXPECT_EQ(IntAt(bytes, 156), 2);
    EXPECT_EQ(IntAt(bytes, 196), 3);
}

TEST(RecordsTest, DefaultFftSettingsBytes)
{
    const std::vector<uint8_t> bytes = BytesOf(FftSettings{});
    EXPECT_EQ(bytes, (Image<40>({{0, 3}, {4, 128}, {8, 1}, {28, FloatBits(600.0f)}, {32, FloatBits(774.6f)}})));
}

TEST(RecordsTest, DefaultDigitalOptionsBytes)
{
    const std::vector<uint8_t> bytes = BytesOf(DigitalOptions{});
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(IntAt(bytes, 0), 0);
    EXPECT_EQ(IntAt(bytes, 4), 1000000);
    for (int c = 0; c < 4; ++c) {
        const std::size_t base = 8 + 24 * c;
        EXPECT_EQ(DoubleAt(bytes, base), 1.0) << c;
        EXPECT_EQ(DoubleAt(bytes, base + 8), -1.0) << c;
        EXPECT_EQ(IntAt(bytes, base + 16), 7) << c;
        EXPECT_EQ(IntAt(bytes, base + 20), 0) << c;
    }
    EXPECT_EQ(IntAt(bytes, 104), 0);
    EXPECT_EQ(IntAt(bytes, 108), 0);
}

TEST(RecordsTest, ChannelValueRecordDefaultsAndUnitText)
{
    ChannelValueRecord record;
    const std::vector<uint8_t> bytes = BytesOf(record);
    EXPECT_EQ(bytes, (Image<48>({{0, 14}, {12, 3}, {16, 'V'}})));
    EXPECT_EQ(record.Unit(), "V");

    // The unit holds at most 15 characters and always stays terminated.
    record.SetUnit("0123456789ABCDEFGHIJ");
    EXPECT_EQ(record.Unit(), "0123456789ABCDE");
    EXPECT_EQ(record.unit[15], '\0');
    record.SetUnit("mA");
    EXPECT_EQ(record.Unit(), "mA");
    EXPECT_EQ(record.unit[2], '\0'); // nothing left of the longer text

    // A record copied as a value carries its unit text along.
    ChannelValueRecord copy = record;
    EXPECT_EQ(copy, record);
    EXPECT_EQ(copy.Unit(), "mA");
}

TEST(RecordsTest, SectionRecordDefaults)
{
    const AutoRangeResult autoRange;
    EXPECT_EQ(BytesOf(autoRange), (Image<16>({{0, 17}, {4, 18}, {8, 3}})));
    EXPECT_EQ(BytesOf(ViewStateRecord{}), (Image<24>({{20, FloatBits(1.0f)}})));
    const FilterSettings filters;
    for (const ChannelFilter& f : filters.channels) {
        EXPECT_EQ(f.cutoff, 1000.0f);
        EXPECT_EQ(f.enabled, 0);
    }
    const SpareBlock spare{};
    for (const SpareTriple& t : spare) {
        EXPECT_EQ(t.first, -1);
        EXPECT_EQ(t.second, 0);
        EXPECT_EQ(t.third, 1);
    }
    const RecordLength length;
    EXPECT_EQ(length.count, 1);
    EXPECT_EQ(length.unit, L"MS");
}

} // namespace
} // namespace Tessaryn
