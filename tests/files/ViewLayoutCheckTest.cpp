/*
 * Hands hand-built layout records to CheckViewLayoutRecord and looks at its verdict and at the
 * reason it leaves in the string. Two builders supply valid baselines, one for scope mode and one
 * for digital mode. The tests damage a copy of a baseline, so a refusal points to the change just
 * made rather than to leftovers of an earlier case.
 */
#include "files/ViewLayoutCheck.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tessaryn;

namespace {

// Sets kind, id and number only; the axes and the trigger keep their defaults, as these tests vary
// only the bookkeeping of views, pages and numbers.
ViewSetupRecord View(int kind, int id, int number)
{
    ViewSetupRecord v;
    v.viewKind = kind;
    v.viewId = id;
    v.displayNumber = number;
    return v;
}

// Two scope views and a spectrum view over two strips, with a freed id and number.
ViewLayoutRecord GoodLayout()
{
    ViewLayoutRecord r;
    r.displayMode = MODE_SCOPE;
    r.views = {View(VIEW_KIND_SCOPE, 0, 0), View(VIEW_KIND_SCOPE, 2, 2), View(VIEW_KIND_SPECTRUM, 3, 0)};
    // A strip lists its selected page first, then its pages. The -1 on the second strip selects
    // none, which passes although the strip holds page 3.
    r.strips = {TabStripRecord{2, {0, 2}}, TabStripRecord{-1, {3}}};
    // Each counter stands one above the highest value in use: ids 0, 2, 3 give 4, scope numbers 0
    // and 2 give 3, spectrum number 0 gives 1.
    r.nextViewId = 4;
    r.nextScopeNumber = 3;
    r.nextSpectrumNumber = 1;
    r.freeViewIds = {1};
    r.freeScopeNumbers = {1};
    return r;
}

// The digital mode after its first logic view was closed: logic view 1 numbered 1, the freed
// number 0 in the shared list while the spectrum counter is still 0.
ViewLayoutRecord LogicLayout()
{
    ViewLayoutRecord r;
    r.displayMode = MODE_DIGITAL;
    r.views = {View(VIEW_KIND_LOGIC, 1, 1)};
    r.strips = {TabStripRecord{1, {1}}};
    r.nextViewId = 2;
    r.freeViewIds = {0};
    r.freeSpectrumNumbers = {0};
    return r;
}

} // namespace

TEST(ViewLayoutCheck, FreedLogicNumbersNeedNoSpectrumCounter)
{
    std::string why;
    EXPECT_TRUE(CheckViewLayoutRecord(LogicLayout(), &why)) << why;
    ViewLayoutRecord r = LogicLayout();
    r.freeSpectrumNumbers = {0, 1};
    EXPECT_FALSE(CheckViewLayoutRecord(r, &why)) << "a logic view's number in use is not free";
    // The bound is exclusive: kMaxLayoutViews is refused here, while one less passes below.
    r.freeSpectrumNumbers = {0, kMaxLayoutViews};
    EXPECT_FALSE(CheckViewLayoutRecord(r, &why)) << "no mode ever numbered that many views";
    r.freeSpectrumNumbers = {0, kMaxLayoutViews - 1};
    EXPECT_TRUE(CheckViewLayoutRecord(r, &why)) << why;
}

TEST(ViewLayoutCheck, AcceptsAConsistentLayoutAndAnEmptyOne)
{
    std::string why;
    EXPECT_TRUE(CheckViewLayoutRecord(GoodLayout(), &why)) << why;
    EXPECT_TRUE(CheckViewLayoutRecord(ViewLayoutRecord{}, &why)) << why;
}

TEST(ViewLayoutCheck, RefusesEveryInconsistency)
{
    // Some cases change a second field so that only the named fault remains. "Free ids unsorted"
    // removes view 3 with its strip, which makes 3 really free and leaves the order as the fault.
    const std::vector<std::pair<const char*, std::function<void(ViewLayoutRecord&)>>> cases = {
        {"display mode 1", [](ViewLayoutRecord& r) { r.displayMode = 1; }},
        {"five strips", [](ViewLayoutRecord& r) { r.strips.resize(5); }},
        {"seventeen pages", [](ViewLayoutRecord& r) {
             // Strip 0 starts with 2 pages, so 15 more make 17. The new ids 10 to 24 are unique
             // and stay below the raised counter of 30.
             for (int i = 0; i < 15; ++i) {
                 r.views.push_back(View(VIEW_KIND_LOGIC, 10 + i, i));
                 r.strips[0].pageIds.push_back(10 + i);
             }
             r.nextViewId = 30;
         }},
        {"unknown kind", [](ViewLayoutRecord& r) { r.views[0].viewKind = 1; }},
        {"repeated id", [](ViewLayoutRecord& r) { r.views[1].viewId = 0; }},
        {"negative id", [](ViewLayoutRecord& r) { r.views[0].viewId = -1; r.strips[0].pageIds[0] = -1; }},
        {"page names no view", [](ViewLayoutRecord& r) { r.strips[1].pageIds.push_back(9); }},
        {"view on two pages", [](ViewLayoutRecord& r) { r.strips[1].pageIds.push_back(0); }},
        {"view on no page", [](ViewLayoutRecord& r) { r.strips[1].pageIds.clear(); }},
        {"selected page elsewhere", [](ViewLayoutRecord& r) { r.strips[1].selectedPageId = 0; }},
        {"view counter too low", [](ViewLayoutRecord& r) { r.nextViewId = 3; }},
        {"scope counter too low", [](ViewLayoutRecord& r) { r.nextScopeNumber = 2; }},
        {"spectrum counter too low", [](ViewLayoutRecord& r) { r.nextSpectrumNumber = 0; }},
        {"repeated scope number", [](ViewLayoutRecord& r) { r.views[1].displayNumber = 0; }},
        {"free id in use", [](ViewLayoutRecord& r) { r.freeViewIds = {1, 2}; }},
        {"free ids unsorted", [](ViewLayoutRecord& r) { r.views.pop_back(); r.strips.pop_back(); r.freeViewIds = {3, 1}; }},
        {"free id repeated", [](ViewLayoutRecord& r) { r.freeViewIds = {1, 1}; }},
        {"free number at counter", [](ViewLayoutRecord& r) { r.freeScopeNumbers = {1, 3}; }},
        {"free spectrum number in use", [](ViewLayoutRecord& r) { r.freeSpectrumNumbers = {0}; }},
    };
    for (const auto& [name, change] : cases) {
        ViewLayoutRecord r = GoodLayout();
        change(r);
        // Declared inside the loop, so a reason left by an earlier case can't satisfy the check
        // that this one gave its own.
        std::string why;
        EXPECT_FALSE(CheckViewLayoutRecord(r, &why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
}
