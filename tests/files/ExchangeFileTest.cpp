// The single-wave and single-probe exchange files against fixtures written field by field from
// the file layout, and the reader's refusals.
#include "FileTestSupport.h"

#include "files/ExchangeFiles.h"

#include <gtest/gtest.h>

using namespace Tessaryn;
using FileTest::Fixture;

namespace {

// Writes the fields in file order. With the name "Motor" the name length lies at 9, the time base
// at 18, byteCount at 31, bufferSize at 35 and the samples at 39. Used samples count up from 1 and
// the rest are 0, so (4, 6) gives 1, 2, 3, 4, 0, 0 and a file of 53 bytes.
Fixture ReferenceFixture(uint32_t byteCount, uint32_t bufferSize, int32_t timeBase = 12, int32_t probeIndex = 1)
{
    Fixture f;
    f.I32(10042).U32(0xFF112233).U8(1).Str("Motor").I32(timeBase).I32(7).I32(probeIndex).U8(2);
    f.I32(static_cast<int32_t>(byteCount)).U32(bufferSize);
    for (uint32_t i = 0; i < bufferSize; ++i) f.U8(i < byteCount ? static_cast<uint8_t>(i + 1) : 0);
    f.F32(1.25f).F32(-0.5f);
    return f;
}

// The texts stay the same whatever the gradient, so the gradient text "10.0" matches the number
// just when 10.0 is passed.
Fixture ProbeFixture(int32_t kind, double gradient)
{
    Fixture f;
    f.I32(7).I32(kind).F64(gradient).F64(0.25);
    for (const char* text : {"Zange", "Ampere", "A", "10.0", "0.25", "eine Zange"}) f.Str(text);
    return f;
}

} // namespace

TEST(ExchangeFiles, ReferenceWaveFixtureReadsAndWritesBackTheSameBytes)
{
    const Fixture f = ReferenceFixture(4, 6);
    ReferenceWave w;
    FileError error;
    ASSERT_TRUE(DecodeReferenceWaveFile(f.b, 0, w, error));
    EXPECT_EQ(w.number, 10042);
    EXPECT_EQ(w.colour, 0xFF112233u);
    EXPECT_EQ(w.shown, 0);
    EXPECT_EQ(w.name, L"Motor");
    EXPECT_EQ(w.timeBaseIndex, 12);
    EXPECT_EQ(w.rangeCode, 7);
    EXPECT_EQ(w.modeFlag, 2);
    EXPECT_EQ(w.byteCount, 4);
    EXPECT_EQ(w.samples, (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(w.calibration2, -0.5f);
    // The fixture holds neither a factor nor a unit, so these are the values a decoded wave has
    // without them.
    EXPECT_EQ(w.probeFactor, 1.0);
    EXPECT_TRUE(w.unit.empty());
    std::vector<uint8_t> expected = f.b;
    // Offset 8 comes after the number and the colour, four bytes each; the fixture has 1 there.
    expected[8] = 0;  // shown is always written as 0
    EXPECT_EQ(EncodeReferenceWaveFile(10042, w), expected);
}

TEST(ExchangeFiles, ReferenceWaveRefusals)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        FileErrorKind kind;
    };
    // Entries with empty bytes are filled in below, since they are made by cutting or poking a
    // sound fixture.
    std::vector<Case> cases = {
        {"byteCount above bufferSize", ReferenceFixture(8, 6).b, FileErrorKind::Damaged},
        {"cut in the samples", {}, FileErrorKind::Damaged},
        {"trailing byte", {}, FileErrorKind::Damaged},
        {"name longer than the file", {}, FileErrorKind::Damaged},
        {"bufferSize beyond the file", {}, FileErrorKind::Damaged},
        {"time base 31", ReferenceFixture(2, 2, 31).b, FileErrorKind::OutOfRange},
        {"unknown user probe", ReferenceFixture(2, 2, 3, 12).b, FileErrorKind::OutOfRange},
    };
    cases[1].bytes = ReferenceFixture(4, 6).b;
    // The samples start at 39, so 41 bytes keep two of the six.
    cases[1].bytes.resize(41);
    cases[2].bytes = ReferenceFixture(4, 6).b;
    cases[2].bytes.push_back(0);
    cases[3].bytes = ReferenceFixture(4, 6).b;
    FileTest::Poke<uint32_t>(cases[3].bytes, 9, 0xFFFFFFF0u);
    cases[4].bytes = ReferenceFixture(0, 0).b;
    // The sum is 35: the name length at 9, its 4 bytes, 5 letters, 13 bytes from time base to mode
    // flag, and the 4 bytes of byteCount.
    FileTest::Poke<uint32_t>(cases[4].bytes, 9 + 4 + 5 + 13 + 4, 0x7FFFFFF0u);
    for (const Case& c : cases) {
        ReferenceWave w;
        // A marker that shows a refused file leaves the caller's wave as it was.
        w.name = L"untouched";
        FileError error;
        EXPECT_FALSE(DecodeReferenceWaveFile(c.bytes, 0, w, error)) << c.what;
        EXPECT_EQ(error.kind, c.kind) << c.what;
        EXPECT_EQ(w.name, L"untouched") << c.what;
    }
    // A user probe the program has is accepted.
    ReferenceWave w;
    FileError error;
    EXPECT_TRUE(DecodeReferenceWaveFile(ReferenceFixture(2, 2, 3, 12).b, 1, w, error));
}

TEST(ExchangeFiles, ProbeFixtureInFileOrder)
{
    ProbeRecord p;
    FileError error;
    ASSERT_TRUE(DecodeProbeFile(ProbeFixture(8, 10.0).b, p, error));
    // The record's member order differs from the file's: the description is the last text in the
    // file but stands before the two number texts here.
    EXPECT_EQ(p, (ProbeRecord{7, 8, L"Zange", L"Ampere", L"A", L"eine Zange", L"10.0", L"0.25", 10.0, 0.25}));
    EXPECT_EQ(EncodeProbeFile(p), ProbeFixture(8, 10.0).b);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        FileErrorKind kind;
    } cases[] = {
        {"kind -1", ProbeFixture(-1, 1.0).b, FileErrorKind::OutOfRange},
        {"kind 12", ProbeFixture(12, 1.0).b, FileErrorKind::OutOfRange},
        {"gradient NaN", ProbeFixture(3, std::numeric_limits<double>::quiet_NaN()).b, FileErrorKind::OutOfRange},
        {"cut", ProbeFixture(3, 1.0).b, FileErrorKind::Damaged},
    };
    // Drops the last letter of the description, whose length still says 10, so the text runs past
    // the end.
    cases[3].bytes.pop_back();
    for (const Case& c : cases) {
        ProbeRecord out;
        EXPECT_FALSE(DecodeProbeFile(c.bytes, out, error)) << c.what;
        EXPECT_EQ(error.kind, c.kind) << c.what;
    }
}

TEST(ExchangeFiles, AFailedExportLeavesNoFile)
{
    FileTest::TempFolder folder;
    FileError error;
    // The writer does not create the absent folder, so nothing may appear in the parent either.
    EXPECT_FALSE(WriteExchangeFile(folder / "missing" / "x.tqprobe", EncodeProbeFile({}), error));
    EXPECT_EQ(error.kind, FileErrorKind::CannotWrite);
    EXPECT_TRUE(folder.Entries().empty());
    ProbeRecord p;
    EXPECT_FALSE(ReadProbeFile(folder / "none.tqprobe", p, error));
    EXPECT_EQ(error.kind, FileErrorKind::CannotOpen);
}
