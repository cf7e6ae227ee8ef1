/*
 * Checks how reference waves and probes travel between library files, the scope state store and
 * memory, and what survives a damaged file. Tests either save through the library functions or
 * build the bytes by hand, then load and compare. Loads leave reports in a list shared by the
 * whole process until they are taken, so the fixture empties it around each of its tests. The
 * other tests cover the operations on references in the store, the background writer and the
 * choice of the user data folder.
 */
#include "FileTestSupport.h"
#include "StoreFixture.h"

#include "core/UserDataFolder.h"
#include "device/SampleConversion.h"
#include "files/LibraryFiles.h"
#include "files/ProbeLibrary.h"
#include "files/ReferenceLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <unistd.h>

using namespace Tessaryn;
using namespace FileTest;

namespace {

// Points the user data folder into a temporary folder for one test.
class LibraryFolder : public ::testing::Test {
protected:
    // Only the path is set and the folder itself is not created, which the test of a missing
    // library relies on. Taking the reports discards those an earlier test left behind.
    void SetUp() override
    {
        SetUserDataFolderOverride(folder_.Path() / "Varlo");
        TakeLibraryLoadReports();
    }
    // The override is lifted while folder_ still exists, so later tests without this fixture see
    // the folder from the environment again.
    void TearDown() override
    {
        SetUserDataFolderOverride(std::nullopt);
        TakeLibraryLoadReports();
    }
    std::filesystem::path Library(const char* name) const { return folder_.Path() / "Varlo" / name; }

    TempFolder folder_;
};

// One wave of the reference library as the file lays it out.
void FixtureWave(Fixture& f, int32_t id, uint8_t shown, const std::string& name, std::vector<uint8_t> samples,
                 double factor = 1.0)
{
    f.I32(id).I32(4).U32(0xFF0000FFu).U8(shown).Str(name).I32(12).I32(7).I32(3).U8(1);
    // The byte count comes first, then the buffer size, made 4 larger on purpose. A loader that
    // mixes the two up would fail: 4 sample bytes must come back with a buffer size of 8.
    f.I32(static_cast<int32_t>(samples.size())).I32(static_cast<int32_t>(samples.size()) + 4).Raw(samples);
    f.F32(2.0f).F32(0.5f).F64(factor).F64(0.0).Str("V");
}

// A record stands between two tags, with the numbers written both as doubles and as texts.
void FixtureProbe(Fixture& f, int32_t id, int32_t kind, const std::string& name, bool goodTrailingTag = true)
{
    f.Raw(ProbeTag()).I32(id).I32(kind).F64(2.0).F64(0.5);
    for (const std::string& text : {name, std::string("V"), std::string("V"), std::string("Beschreibung"),
                                    std::string("2"), std::string("0.5")}) {
        f.Str(text);
    }
    std::vector<uint8_t> tag = ProbeTag();
    // Changes one byte of the closing tag only, so all the fields before it still read correctly.
    if (!goodTrailingTag) tag[3] = 'X';
    f.Raw(tag);
}

} // namespace

using ReferenceLibraryTest = LibraryFolder;
using ProbeLibraryTest = LibraryFolder;

TEST_F(ReferenceLibraryTest, RoundTripStartsHidden)
{
    std::map<int32_t, ReferenceWave> waves;
    waves.emplace(10000, SampleWave(L"Erste", 32, 48));
    waves.emplace(10005, SampleWave(L"Zündung", 10, 10, 22));
    waves.at(10000).unit = L"A";
    ASSERT_TRUE(SaveReferenceWaves(waves));
    ScopeStateStore store;
    EXPECT_EQ(LoadReferenceWaves(store, Library(kReferenceLibraryName)), 2u);
    // Loading hides every wave whatever its shown flag was when saved, so the expected waves are
    // cleared in the same way.
    for (auto& [id, wave] : waves) wave.shown = 0;
    EXPECT_EQ(store.ReferenceWaves(), StoredPart(waves));
    EXPECT_TRUE(TakeLibraryLoadReports().empty());
}

// Of the five waves announced only the first can be kept: the second repeats its id, the third has
// an id below the range, the fourth has a NaN factor and the fifth is cut short.
TEST_F(ReferenceLibraryTest, EntriesOutOfRangeAndDuplicatesAndADamagedTail)
{
    Fixture f;
    f.U32(5);
    FixtureWave(f, 10001, 1, "first", {1, 0, 2, 0});
    FixtureWave(f, 10001, 1, "duplicate", {9, 9});
    FixtureWave(f, 500, 0, "low id", {});
    FixtureWave(f, 10002, 0, "NaN factor", {}, std::nan(""));
    FixtureWave(f, 10003, 0, "cut short", {1, 2, 3, 4, 5, 6});
    // Removes the end of the fifth wave, so the file stops before its fields are complete although
    // the count still says 5.
    f.b.resize(f.b.size() - 9);
    std::filesystem::create_directories(Library(kReferenceLibraryName).parent_path());
    WriteBytes(Library(kReferenceLibraryName), f.b);

    ScopeStateStore store;
    store.ReferenceWaves().emplace(10001, SampleWave(L"held", 2, 2)); // an id already present stays
    store.ReferenceWaves().at(10001).shown = 1;
    store.ReferenceWaves().emplace(20000, SampleWave(L"other", 2, 2));
    LoadReferenceWaves(store);
    // Nothing was added: 10001 was already held and no other wave in the file is usable.
    ASSERT_EQ(store.ReferenceWaves().size(), 2u);
    EXPECT_EQ(store.ReferenceWaves().at(10001).name, L"held");

    ScopeStateStore empty;
    EXPECT_EQ(LoadReferenceWaves(empty, Library(kReferenceLibraryName)), 1u);
    ASSERT_EQ(empty.ReferenceWaves().size(), 1u);
    const ReferenceWave& w = empty.ReferenceWaves().at(10001);
    EXPECT_EQ(w.name, L"first");
    EXPECT_EQ(w.shown, 0);
    EXPECT_EQ(w.bufferSize, 8);
    EXPECT_EQ(w.samples, (std::vector<uint8_t>{1, 0, 2, 0})); // the stored bytes of a buffer of 8
    EXPECT_EQ(w.unit, L"V");

    const std::vector<LibraryLoadReport> reports = TakeLibraryLoadReports();
    // One report for each of the two loads above, so index 1 belongs to the load into the empty
    // store.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[1].damaged);
    EXPECT_EQ(reports[1].kept, 1u);
    // Four of the five waves did not get in, but dropped is 2, so it is not the announced count
    // minus those kept.
    EXPECT_EQ(reports[1].dropped, 2u);
    EXPECT_TRUE(TakeLibraryLoadReports().empty()); // shown once

    // The first save keeps the damaged file aside; later saves just replace the library.
    ASSERT_TRUE(SaveReferenceWaves(empty.ReferenceWaves()));
    // The report was taken before the save, yet it already names the path to which the save puts
    // the damaged bytes.
    EXPECT_EQ(ReadBytes(reports[1].keptAside), f.b);
    const auto aside = reports[1].path.string() + ".damaged";
    EXPECT_EQ(reports[1].keptAside.string(), aside);
    // A marker byte replaces the kept copy. If the second save set the library aside again, the
    // marker would be gone.
    WriteBytes(aside, {7});
    ASSERT_TRUE(SaveReferenceWaves(empty.ReferenceWaves()));
    EXPECT_EQ(ReadBytes(aside), std::vector<uint8_t>{7});
}

TEST_F(ReferenceLibraryTest, MissingOrEmptyLibrary)
{
    ScopeStateStore store;
    LoadReferenceWaves(store);
    EXPECT_TRUE(store.ReferenceWaves().empty());
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "Varlo")); // loads never create the folder
    ASSERT_TRUE(SaveReferenceWaves({}));
    // An empty library is just its 32-bit count of zero. Saving also creates the folder that
    // loading left out.
    EXPECT_EQ(ReadBytes(Library(kReferenceLibraryName)), (std::vector<uint8_t>{0, 0, 0, 0}));
    LoadReferenceWaves(store);
    EXPECT_TRUE(store.ReferenceWaves().empty());
    // Neither a missing file nor an empty one counts as worth a report.
    EXPECT_TRUE(TakeLibraryLoadReports().empty());
}

TEST_F(ReferenceLibraryTest, FailedSaveLeavesTheLibrary)
{
    ASSERT_TRUE(SaveReferenceWaves({{10000, SampleWave(L"a", 4, 4)}}));
    const std::vector<uint8_t> before = ReadBytes(Library(kReferenceLibraryName));
    // File permissions do not hold root back, so the save below would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::permissions(folder_.Path() / "Varlo",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // A non-fatal check, so the permissions are restored even when it fails.
    EXPECT_FALSE(SaveReferenceWaves({}));
    std::filesystem::permissions(folder_.Path() / "Varlo", std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadBytes(Library(kReferenceLibraryName)), before);
    // Exactly one entry in the folder means that the failed save left no partial file beside the
    // library.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path() / "Varlo"), {}), 1);
}

TEST_F(ReferenceLibraryTest, StartUpLoadsTheLibraryIntoTheStore)
{
    ASSERT_TRUE(SaveReferenceWaves({{10004, SampleWave(L"beim Start", 4, 4)}}));
    InstallReferenceLibraryLoader();
    // The loader runs when the store is created, so an existing store has to go first. The next
    // GetScopeStateStore call then builds a new one and fills it from the file.
    DestroyScopeStateStore();
    EXPECT_EQ(GetScopeStateStore().ReferenceWaves().count(10004), 1u);
    DestroyScopeStateStore();
    // Without the empty loader, stores created by later tests would read a library file too.
    SetScopeStateStoreReferenceLoader({});
}

// Below time base 19 the first half of the samples is converted, in order, and not every second
// sample. The same wave is stored twice, with 18 and 19, so only the time base differs.
TEST(ReferenceOperations, SelectConvertsHalfBelowTimeBase19AndAllFrom19)
{
    ScopeStateStore store;
    ReferenceWave w = SampleWave(L"s", 0, 16, 18);
    const int16_t samples[6] = {100, -200, 300, -400, 500, 2047};
    std::memcpy(w.samples.data(), samples, sizeof samples);
    // Six 16-bit samples fill 12 of the 16 bytes, so the capacity and the filled count differ in
    // both cases.
    w.byteCount = 12;
    w.calibration1 = 2.0f;
    w.probeFactor = 0.5;
    w.probeOffset = 1.0;
    store.ReferenceWaves().emplace(10000, w);
    w.timeBaseIndex = 19;
    store.ReferenceWaves().emplace(10001, w);
    // value = raw x factor x 0.000488 / calibration + offset
    auto value = [](int16_t s) { return static_cast<float>(s) * (0.5f * 0.000488f) / 2.0f + 1.0f; };

    SelectReference(store, 10000);
    const WaveBlock& half = store.SelectedReferenceBlock();
    EXPECT_EQ(half.capacity, 4); // 16 / 4
    EXPECT_EQ(half.filled, 3);   // 12 / 4
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(half.Data()[i], value(samples[i])) << i;
    // The slot beyond the filled count is zero, not the fourth raw sample.
    EXPECT_EQ(half.Data()[3], 0.0f);

    SelectReference(store, 10001);
    const WaveBlock& all = store.SelectedReferenceBlock();
    EXPECT_EQ(all.capacity, 8);
    EXPECT_EQ(all.filled, 6);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(all.Data()[i], value(samples[i])) << i;
    // Computed once more in double from the plain numbers, about 1.2497, so the check does not
    // rest on the lambda alone.
    EXPECT_NEAR(all.Data()[5], 2047 * 0.5 * 0.000488 / 2.0 + 1.0, 1e-5);

    SelectReference(store, 12345); // not in the map: kept as selected, nothing converted
    EXPECT_EQ(store.SelectedReferenceId(), 12345);
    EXPECT_EQ(store.SelectedReferenceBlock().samples, nullptr);
}

TEST(ReferenceOperations, AddFromChannelAndFromAStoredWave)
{
    ScopeStateStore store;
    // The fields are name, id, number, source, colour and shown. A source from 0 to 3 names a
    // channel; a larger one here is the id of a stored wave.
    ReferenceListItem item{L"Kanal A", 10000, 2, 0, 0xFF00FF00u, 1};
    AddReferenceFromChannel(store, item); // empty history: no samples
    ASSERT_EQ(store.ReferenceWaves().count(10000), 1u);
    EXPECT_EQ(store.ReferenceWaves().at(10000).byteCount, 0);
    EXPECT_EQ(store.ReferenceWaves().at(10000).bufferSize, 0);
    EXPECT_EQ(store.ReferenceWaves().at(10000).rangeCode, 17); // automatic: the range chosen
    SelectReference(store, 10000);
    EXPECT_EQ(store.SelectedReferenceBlock().filled, 0);

    FakeHost host;
    FillStore(store, host); // two history records, the current one is the second
    // Channel D uses user probe 12, so its wave must take factor, offset and unit from this entry.
    store.ProbeLibrary()[12] = UserProbeEntry{8, 0.01f, 0.5f, L"kA"};
    store.ReferenceWaves().clear();
    AddReferenceFromChannel(store, {L"D", 10001, 1, 3, 0, 0});
    AddReferenceFromChannel(store, {L"A", 10002, 1, 0, 0, 0});
    AddReferenceFromChannel(store, {L"C", 10003, 1, 2, 0, 0});
    const ReferenceWave& d = store.ReferenceWaves().at(10001);
    EXPECT_EQ(d.unit, L"kA");
    EXPECT_FLOAT_EQ(static_cast<float>(d.probeFactor), 0.01f);
    EXPECT_FLOAT_EQ(static_cast<float>(d.probeOffset), 0.5f);
    EXPECT_EQ(d.bufferSize, 0); // channel D of the current record has no buffer
    const ReferenceWave& a = store.ReferenceWaves().at(10002);
    EXPECT_EQ(a.bufferSize, 4096);
    EXPECT_EQ(a.byteCount, 2048);
    EXPECT_EQ(a.unit, L"V");
    EXPECT_EQ(a.calibration1, 1.5f);
    EXPECT_EQ(a.timeBaseIndex, 10);
    EXPECT_FLOAT_EQ(static_cast<float>(store.ReferenceWaves().at(10003).probeFactor), 0.1f); // probe 2

    // An id that exists changes only name, number, colour and shown.
    AddReferenceFromChannel(store, {L"neu", 10002, 9, 3, 0x123u, 1});
    EXPECT_EQ(store.ReferenceWaves().at(10002).name, L"neu");
    // The item names channel D as source, which has no samples, so 2048 shows that nothing was
    // captured anew.
    EXPECT_EQ(store.ReferenceWaves().at(10002).byteCount, 2048);
    EXPECT_EQ(store.ReferenceWaves().at(10002).number, 9);

    // A copy of a stored wave; a source that names nothing adds nothing.
    AddReferenceFromChannel(store, {L"Kopie", 10010, 4, 10002, 0, 1});
    EXPECT_EQ(store.ReferenceWaves().at(10010).samples, store.ReferenceWaves().at(10002).samples);
    EXPECT_EQ(store.ReferenceWaves().at(10010).name, L"Kopie");
    // No wave has the id 10099, so there is nothing to copy and no empty wave is created either.
    AddReferenceFromChannel(store, {L"nichts", 10011, 4, 10099, 0, 1});
    EXPECT_EQ(store.ReferenceWaves().count(10011), 0u);

    AddLoadedReference(store, SampleWave(L"geladen", 6, 10), 10012);
    // The id is taken by then, so this wave is ignored and the first one keeps its name.
    AddLoadedReference(store, SampleWave(L"zweimal", 6, 10), 10012);
    const ReferenceWave& loaded = store.ReferenceWaves().at(10012);
    EXPECT_EQ(loaded.name, L"geladen");
    // Only the stored bytes are held; the buffer size stays as recorded.
    EXPECT_EQ(loaded.samples, (std::vector<uint8_t>{0, 7, 14, 21, 28, 35}));
    EXPECT_EQ(loaded.bufferSize, 10);
}

TEST(ReferenceOperations, RemoveClearsTheSelectionEvenWithoutAWave)
{
    ScopeStateStore store;
    store.ReferenceWaves().emplace(10000, SampleWave(L"a", 4, 4));
    SelectReference(store, 10000);
    RemoveReference(store, 10000);
    EXPECT_TRUE(store.ReferenceWaves().empty());
    EXPECT_EQ(store.SelectedReferenceId(), -1);
    // An id without a wave can be selected, so removing it must reset the selection to -1 even
    // though there is nothing to erase.
    SelectReference(store, 10077);
    RemoveReference(store, 10077);
    EXPECT_EQ(store.SelectedReferenceId(), -1);
}

TEST_F(ProbeLibraryTest, RoundTripAndDamagedTags)
{
    ProbeList probes(2);
    probes[0].id = 12;
    probes[0].kind = 8;
    probes[0].name = L"Zange µ";
    probes[1].id = 13;
    probes[1].kind = 0;
    probes[1].description = L"Teiler";
    ASSERT_TRUE(SaveCustomProbes(probes));
    // Starts with one default record to show that loading adds to the list instead of replacing
    // it.
    ProbeList read = {ProbeRecord{}};
    EXPECT_EQ(LoadCustomProbes(read), 2u);
    EXPECT_EQ(read.size(), 3u); // appended
    EXPECT_EQ(ProbeList(read.begin() + 1, read.end()), probes);

    struct Case {
        const char* name;
        std::function<void(Fixture&)> build;
        std::vector<std::string> names;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"trailing tag of the third damaged", [](Fixture& f) {
             f.Raw(ProbeTag()).U32(3);
             FixtureProbe(f, 12, 1, "a");
             FixtureProbe(f, 13, 2, "b");
             FixtureProbe(f, 14, 3, "c", false);
         }, {"a", "b"}, true},
        {"wrong leading tag", [](Fixture& f) {
             std::vector<uint8_t> tag = ProbeTag();
             // One wrong byte in the leading tag is enough to reject the whole file, although the
             // probe after it is intact.
             tag[19] = 1;
             f.Raw(tag).U32(1);
             FixtureProbe(f, 12, 1, "a");
         }, {}, true},
        {"cut inside a tag", [](Fixture& f) {
             f.Raw(ProbeTag()).U32(2);
             FixtureProbe(f, 12, 1, "a");
             FixtureProbe(f, 13, 1, "b");
             // Cuts into the closing tag of the second probe. Its fields are complete, but without
             // a whole tag the record is not accepted.
             f.b.resize(f.b.size() - 3);
         }, {"a"}, true},
        {"count larger than the file", [](Fixture& f) {
             // The count announces over two thousand million probes where one follows. Reading has
             // to end with the file and keep what it has.
             f.Raw(ProbeTag()).U32(0x7FFFFFFF);
             FixtureProbe(f, 12, 1, "a");
         }, {"a"}, true},
        {"kind out of range dropped, rest kept", [](Fixture& f) {
             // Kinds run from 0 to 11, so 12 and -1 are just outside. Such a record is skipped on
             // its own and the file does not count as damaged, because its layout can still be
             // followed.
             f.Raw(ProbeTag()).U32(3);
             FixtureProbe(f, 12, 12, "bad");
             FixtureProbe(f, 13, -1, "bad too");
             FixtureProbe(f, 14, 11, "good");
         }, {"good"}, false},
        {"empty", [](Fixture& f) { f.Raw(ProbeTag()).U32(0); }, {}, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.build(f);
        WriteBytes(Library(kProbeLibraryName), f.b);
        ProbeList list;
        LoadCustomProbes(list);
        std::vector<std::string> names;
        for (const ProbeRecord& p : list) names.emplace_back(p.name.begin(), p.name.end());
        EXPECT_EQ(names, c.names) << c.name;
        // Taken in every round, so that the damage of one case cannot show up in the next.
        const auto reports = TakeLibraryLoadReports();
        EXPECT_EQ(!reports.empty() && reports.back().damaged, c.damaged) << c.name;
    }
}

// The first save is held up so that the others have to queue. A later save for the same slot
// replaces the waiting one: 3 takes the place of 2, while 10 waits in slot 1, giving 1, 3, 10.
TEST(LibraryWriter, NewestCopyWinsAndEverySaveRunsBeforeTheWriterEnds)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    bool started = false;
    std::vector<int> ran;
    {
        LibraryWriter writer;
        writer.Post(0, [&] {
            std::unique_lock lock(m);
            started = true;
            cv.notify_all();
            // Waiting gives the mutex back, which the test needs in order to see started and set
            // release.
            cv.wait(lock, [&] { return release; });
            ran.push_back(1);
        });
        {
            std::unique_lock lock(m);
            // Without this wait the first save might still be queued when the next one arrives,
            // and would be replaced before it ran.
            cv.wait(lock, [&] { return started; });
        }
        writer.Post(0, [&] { ran.push_back(2); });
        writer.Post(1, [&] { ran.push_back(10); });
        writer.Post(0, [&] { ran.push_back(3); });
        {
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        writer.Flush();
        // The vector is read without the lock because Flush returns only after the waiting saves
        // have run.
        EXPECT_EQ(ran, (std::vector<int>{1, 3, 10}));
        // No Flush follows, so only the destructor can make sure that this save runs.
        writer.Post(1, [&] { ran.push_back(11); });
    } // the destructor runs what waits and joins
    EXPECT_EQ(ran.back(), 11);
}

TEST_F(ProbeLibraryTest, SavesLaterWorkOnACopy)
{
    ProbeList probes(1);
    probes[0].kind = 2;
    probes[0].name = L"eins";
    SaveCustomProbesLater(probes);
    // The list changes right after the call. If the writer used the caller's list instead of a
    // copy, the file could hold this name.
    probes[0].name = L"geändert";
    // Stopping finishes the pending save first; otherwise the load below might come before the
    // file is written.
    StopLibraryWriter();
    ProbeList read;
    LoadCustomProbes(read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, L"eins");
}

TEST(UserDataFolder, FollowsXdgDataHomeThenHome)
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // The texts are copied because setenv may invalidate the pointers from getenv. Further down,
    // the pointers serve only to tell whether a variable was set.
    const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(UserDataFolder(), std::filesystem::path("/data/x/Varlo"));
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    // The XDG rules allow absolute paths only, so a relative one is treated as if it were not set.
    EXPECT_EQ(UserDataFolder(), std::filesystem::path("/home/someone/.local/share/Varlo"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserDataFolder(), std::filesystem::path("/home/someone/.local/share/Varlo"));
    ::unsetenv("HOME");
    // With neither variable there is no place to choose. The path stays empty and creating the
    // folder fails.
    EXPECT_TRUE(UserDataFolder().empty());
    EXPECT_FALSE(CreateUserDataFolder());
    SetUserDataFolderOverride("/somewhere/Varlo");
    // The override applies even though both variables are unset.
    EXPECT_EQ(UserDataFolder(), std::filesystem::path("/somewhere/Varlo"));
    SetUserDataFolderOverride(std::nullopt);
    // Both variables are unset at this point, so one that was not set before the test needs no
    // further step.
    if (xdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
}
