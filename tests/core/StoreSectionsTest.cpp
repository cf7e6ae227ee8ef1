// The store's numbered sections: defaults, whole copies by section number, and the numbers
// that name nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ScopeStateStore.h"

namespace Tessaryn {
namespace {

// Compares the raw memory of two records, so padding counts as well as fields: two records with
// equal fields can still differ here. It suits plain records only; for one that owns memory, such
// as a vector, it would compare pointers rather than content.
template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Most sections are expected to equal a value-initialised record, and the ones that start with
// something else are spelled out as literals. The store is const, so the test can only read it.
TEST(StoreSectionsTest, ConstructionSetsEveryDefault)
{
    const ScopeStateStore store;

    const ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    EXPECT_EQ(channels[0].rangeCode, 1); // channel A starts on automatic range
    // The expected record is a default one with only the range code changed, so the comparison
    // also catches any other compared field of channel A that strays from its default.
    ChannelValueRecord expectedA;
    expectedA.rangeCode = 1;
    EXPECT_EQ(channels[0], expectedA);
    for (int c = 1; c < 4; ++c) {
        EXPECT_EQ(channels[c], ChannelValueRecord{}) << c;
    }

    EXPECT_EQ(store.GetSection<STORE_TRIGGER>(), TriggerRecord{});
    EXPECT_TRUE(store.GetSection<STORE_MEASURE_LIST>().empty());
    EXPECT_TRUE(store.GetSection<STORE_MATH_CHANNELS>().empty());
    EXPECT_TRUE(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>().empty());
    for (const AutoRangeResult& r : store.GetSection<STORE_AUTO_RANGE>()) {
        EXPECT_EQ(r.rangeCode, 17);
        EXPECT_EQ(r.timeBaseIndex, 18);
        EXPECT_EQ(r.third, 3);
        EXPECT_EQ(r.timeBaseChosen, 0);
    }
    EXPECT_EQ(store.GetSection<STORE_TEST_MODE>(), 0);
    EXPECT_EQ(store.GetSection<STORE_DISPLAY_MODE>(), MODE_SCOPE);
    EXPECT_TRUE(SameBytes(store.GetSection<STORE_HISTORY>(), HistoryPosition{}));
    EXPECT_TRUE(SameBytes(store.GetSection<STORE_VIEW_RECORD>(), ViewStateRecord{}));
    EXPECT_EQ(store.GetSection<STORE_DEVICE_INIT_PENDING>(), 0);
    EXPECT_EQ(store.GetSection<STORE_FFT_SETTINGS>(), FftSettings{});
    // The literals below pin the default values themselves. The byte comparison alone would still
    // pass if the record's own initialisers changed, because both sides would change together; it
    // is there to cover the fields not listed.
    const DecodeChannelConfig defaultDecode{};
    for (const DecodeChannelConfig& d : store.GetSection<STORE_DECODE_CONFIGS>()) {
        EXPECT_EQ(d.enabled, 0);
        EXPECT_EQ(d.protocolId, SERIAL_PROTOCOL_NONE);
        EXPECT_EQ(d.showTable, 1);
        EXPECT_EQ(d.displayFormat, 0);
        EXPECT_TRUE(SameBytes(d, defaultDecode));
    }
    for (const SpareTriple& t : store.GetSection<STORE_SPARE_BLOCK>()) {
        EXPECT_TRUE(SameBytes(t, SpareTriple{-1, 0, 1}));
    }
    EXPECT_EQ(store.GetSection<STORE_DIGITAL_OPTIONS>(), DigitalOptions{});
    EXPECT_EQ(store.GetSection<STORE_RECORD_LENGTH>(), (RecordLength{1, L"MS"}));
    // The seventh word is the effective point count of row 0: 80, not left unset.
    EXPECT_EQ(store.GetSection<STORE_TIMEBASE_ROW>(), (TimeBaseRecord{80000000, 80, 32, 3, 0, 80000000, 80}));
    // Together with the literal row above, this ties the section to the table: an edited table row
    // fails the literal check, and a section filled from elsewhere fails this one.
    EXPECT_EQ(store.GetSection<STORE_TIMEBASE_ROW>(), TimeBaseTableSingle[0]);
    EXPECT_TRUE(SameBytes(store.GetSection<STORE_VIEW_COUNTS>(), ViewCounts{}));
    EXPECT_TRUE(SameBytes(store.GetSection<STORE_FILTERS>(), FilterSettings{}));

    EXPECT_EQ(store.GetMouseTool(), TOOL_SELECT);
    EXPECT_EQ(store.SelectedReferenceId(), -1);
    EXPECT_TRUE(store.ReferenceWaves().empty());
    EXPECT_TRUE(store.ProbeLibrary().empty());
    EXPECT_TRUE(store.FormulaLibrary().empty());
    EXPECT_EQ(store.GetLevelString(0), "");
}

TEST(StoreSectionsTest, WholeCopiesInAndOut)
{
    ScopeStateStore store;
    TriggerRecord trigger;
    trigger.kind = TRIG_LOGIC;
    trigger.logic[2].enabled = 1;
    trigger.position = 0.25f;
    store.SetSection<STORE_TRIGGER>(trigger);
    TriggerRecord out;
    store.GetSection<STORE_TRIGGER>(out);
    EXPECT_EQ(out, trigger);

    // A copy in is a copy: changing the caller's record afterwards leaves the section alone.
    trigger.kind = TRIG_EDGE;
    EXPECT_EQ(store.GetSection<STORE_TRIGGER>().kind, TRIG_LOGIC);

    // Channel records travel with their unit text.
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    channels[3].SetUnit("mA");
    store.SetSection<STORE_CHANNELS>(channels);
    EXPECT_EQ(store.GetSection<STORE_CHANNELS>()[3].Unit(), "mA");

    store.SetSection<STORE_RECORD_LENGTH>(RecordLength{2, L"KS"});
    EXPECT_EQ(store.GetSection<STORE_RECORD_LENGTH>(), (RecordLength{2, L"KS"}));

    // Direct references see the same record.
    store.Section<STORE_FILTERS>().channels[1].enabled = 1;
    EXPECT_EQ(store.GetSection<STORE_FILTERS>().channels[1].enabled, 1);
}

// A list section has no merge or append: each set or get through it replaces the whole vector on
// the receiving side.
TEST(StoreSectionsTest, ListSectionsAreReplacedWhole)
{
    ScopeStateStore store;
    store.SetSection<STORE_MEASURE_LIST>({{1, 2, 0, 5, 0}, {1, 3, 1, 7, 0}});
    ASSERT_EQ(store.GetSection<STORE_MEASURE_LIST>().size(), 2u);

    // Getting into a non-empty vector replaces its content.
    std::vector<MeasureItem> out = {{9, 9, 9, 9, 9}, {8, 8, 8, 8, 8}, {7, 7, 7, 7, 7}};
    // The target starts with three items and the store holds two. Appending would give five, and
    // overwriting in place would leave the {7, 7, 7, 7, 7} item at the end; only a full
    // replacement gives exactly two.
    store.GetSection<STORE_MEASURE_LIST>(out);
    EXPECT_EQ(out, (std::vector<MeasureItem>{{1, 2, 0, 5, 0}, {1, 3, 1, 7, 0}}));

    // Setting an empty vector empties the stored list.
    store.SetSection<STORE_MEASURE_LIST>({});
    EXPECT_TRUE(store.GetSection<STORE_MEASURE_LIST>().empty());
    // The spectrum list is a section of its own.
    EXPECT_TRUE(store.GetSection<STORE_SPECTRUM_MEASURE_LIST>().empty());

    store.SetSection<STORE_MATH_CHANNELS>({{20, 1, 1, {0, 0}}});
    EXPECT_EQ(store.GetSection<STORE_MATH_CHANNELS>(), (std::vector<MathChannelSelection>{{20, 1, 1, {0, 0}}}));
}

// When the section number is a run-time value, the compiler can't match it to a record type, so
// these overloads report a bad number or type by returning false. Callers have to look at the
// result.
TEST(StoreSectionsTest, RunTimeNumbersAreCheckedAgainstTheRecordType)
{
    ScopeStateStore store;
    EXPECT_TRUE(store.SetSection(STORE_DISPLAY_MODE, int32_t{MODE_DIGITAL}));
    int32_t mode = -1;
    // The bare 8 is deliberate: it pins the number behind STORE_DISPLAY_MODE, so renumbering the
    // sections fails here.
    EXPECT_TRUE(store.GetSection(8, mode));
    EXPECT_EQ(mode, MODE_DIGITAL);

    // Numbers that name nothing leave the caller's buffer and the store unchanged.
    for (int id : {4, 6, 22, -1, 1000}) {
        int32_t value = 12345;
        EXPECT_FALSE(store.GetSection(id, value)) << id;
        EXPECT_EQ(value, 12345) << id;
        EXPECT_FALSE(store.SetSection(id, value)) << id;
        EXPECT_FALSE(ScopeStateStore::IsSectionId(id)) << id;
    }
    // The test mode section also holds an int32_t, so a refused 12345 that had landed in it would
    // show up here.
    EXPECT_EQ(store.GetSection<STORE_TEST_MODE>(), 0);

    // A record of the wrong type for the number is refused the same way.
    FftSettings fft;
    fft.points = 999;
    EXPECT_FALSE(store.GetSection(STORE_TRIGGER, fft));
    EXPECT_EQ(fft.points, 999);
    EXPECT_FALSE(store.SetSection(STORE_TRIGGER, fft));
    EXPECT_EQ(store.GetSection<STORE_TRIGGER>(), TriggerRecord{});

    EXPECT_TRUE(store.SetSection(STORE_FFT_SETTINGS, fft));
    EXPECT_EQ(store.GetSection<STORE_FFT_SETTINGS>().points, 999);

    // The valid range is 0 to 21 with holes at 4 and 6, which leaves 20 usable numbers. The loop
    // above covers -1 and 22, just outside both ends.
    for (int id = 0; id <= 21; ++id) {
        EXPECT_EQ(ScopeStateStore::IsSectionId(id), id != 4 && id != 6) << id;
    }
}

// The loader runs inside the constructor and receives the store being built, so it fills the
// reference map directly and the waves are present as soon as construction returns.
TEST(StoreSectionsTest, ReferenceLibraryIsLoadedAtConstructionAndCleared)
{
    int loads = 0;
    ScopeStateStore store([&](ScopeStateStore& s) {
        ++loads;
        ReferenceWave wave;
        wave.name = L"ref";
        wave.samples.assign(8, 1);
        // Both sizes are set by hand to match the 8 elements assigned above.
        wave.byteCount = wave.bufferSize = 8;
        s.ReferenceWaves().emplace(kFirstReferenceWaveId, wave);
    });
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(store.ReferenceWaves().size(), 1u);
    // Selecting a wave first gives the later check meaning: -1 is also the initial selection, so
    // without this line a clear that forgot the selection would still pass.
    store.SetSelectedReferenceId(kFirstReferenceWaveId);

    store.ClearReferences();
    EXPECT_TRUE(store.ReferenceWaves().empty());
    EXPECT_EQ(store.SelectedReferenceId(), -1);
}

TEST(StoreSectionsTest, UserProbesAndLevelStrings)
{
    ScopeStateStore store;
    store.ProbeLibrary()[12] = UserProbeEntry{4, 2.0f, 0.5f, L"bar"};
    // An absent key gives a null pointer, so this has to be an ASSERT: the next line dereferences
    // the result.
    ASSERT_NE(store.FindUserProbe(12), nullptr);
    EXPECT_EQ(store.FindUserProbe(12)->unit, L"bar");
    EXPECT_EQ(store.FindUserProbe(13), nullptr);

    store.SetLevelString(2, "0011");
    EXPECT_EQ(store.GetLevelString(2), "0011");
    store.SetLevelString(4, "1"); // no such channel
    EXPECT_EQ(store.GetLevelString(4), "");

    // The B value comes before the A value in the argument list. The two numbers differ so that
    // swapping them would be noticed.
    store.SetCalibration(1, 2.5f, 3.5f);
    EXPECT_EQ(store.CalibrationB(1), 2.5f);
    EXPECT_EQ(store.CalibrationA(1), 3.5f);
}

TEST(StoreSectionsTest, ProcessWideStoreIsCreatedOnceWithTheRegisteredLoader)
{
    // The loader runs only when a store is created, so a store left by an earlier test in the same
    // process must go first, or the count would stay at 0.
    DestroyScopeStateStore();
    int loads = 0;
    SetScopeStateStoreReferenceLoader([&](ScopeStateStore&) { ++loads; });
    ScopeStateStore& first = GetScopeStateStore();
    EXPECT_EQ(&GetScopeStateStore(), &first);
    EXPECT_EQ(loads, 1);

    SetStoreSection<STORE_TEST_MODE>(1);
    int32_t testMode = 0;
    GetStoreSection<STORE_TEST_MODE>(testMode);
    EXPECT_EQ(testMode, 1);

    DestroyScopeStateStore();
    EXPECT_EQ(GetScopeStateStore().GetSection<STORE_TEST_MODE>(), 0); // a fresh store
    // Destroying the store does not unregister the loader: the second creation, in the line above,
    // runs it again.
    EXPECT_EQ(loads, 2);
    DestroyScopeStateStore();
    // The registered lambda holds a reference to the local loads, so it must be replaced before
    // this test returns; a store created later would otherwise call it with a dangling reference.
    SetScopeStateStoreReferenceLoader({});
}

} // namespace
} // namespace Tessaryn
