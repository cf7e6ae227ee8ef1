// The main window through real Qt widgets keeps within a 1280 px wide screen in every display
// mode and with the channel area collapsed (the readouts of the info bar shown), in English and
// in German, whose labels are the longest.
#include "core/ResourceConfig.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "platform/qt/QtKitBackend.h"
#include "tests/app/ProgramWindowTest.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <unistd.h>

namespace Tessaryn {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1280;

// A program folder whose language is `index`, over the source tree's skin.
class LanguageFolder {
public:
    explicit LanguageFolder(int index)
        : folder_(fs::temp_directory_path() / ("fits-" + std::to_string(::getpid()) + "-" + std::to_string(index)))
    {
        fs::remove_all(folder_);
        for (const char* language : {"CN", "EN", "ESP", "GEN", "IT"}) {
            fs::create_directories(folder_ / "ZD350Skin" / language);
            fs::copy_file(fs::path(TESSARYN_SOURCE_DIR) / "skin/ZD350Skin" / language / "Prompt.xml",
                          folder_ / "ZD350Skin" / language / "Prompt.xml");
        }
        fs::create_directories(folder_ / "ZD350Skin/Language");
        std::ofstream(folder_ / "ZD350Skin/Language/Language.ini") << "[LanguageType]\nLanguageKey=" << index << "\n";
    }
    ~LanguageFolder() { fs::remove_all(folder_); }
    const fs::path& Path() const { return folder_; }

private:
    fs::path folder_;
};

class MainWindowFits : public Testing::ProgramWindowTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        UseQtWidgets();
        Kit::SetResourcePath(fs::path(TESSARYN_SOURCE_DIR) / "skin");
        GetResourceConfig() = CResourceConfig(language_.Path());
        ASSERT_EQ(GetResourceConfig().GetLanguageIndex(), GetParam());
        // Not connected, and the wave area at no fixed size: the window's own narrowest counts.
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.Close(Kit::IDCANCEL); });
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        window->ShowWindow(true);
    }
    void TearDown() override
    {
        ProgramWindowTest::TearDown();
        GetResourceConfig() = saved_;
    }
    QWidget* Widget() const { return QtKit::QtKitBackend::WidgetOf(*window); }
    // The narrowest the window can be made, once the kit's changes are on the widgets.
    int MinimumWidth()
    {
        QtKit::QtKitBackend::Install().FlushAll();
        QCoreApplication::processEvents();
        QWidget* w = Widget();
        return std::max(w->minimumSizeHint().width(), w->minimumWidth());
    }

    CResourceConfig saved_ = GetResourceConfig();
    LanguageFolder language_{GetParam()};
};

TEST_P(MainWindowFits, EveryModeWithTheAreaCollapsedFitsTheScreen)
{
    ASSERT_NE(Widget(), nullptr);
    EXPECT_LE(MinimumWidth(), kScreenWidth) << "scope mode";
    ASSERT_TRUE(window->ClickControl(L"btnDeploy"));  // the channel area collapses, readouts show
    EXPECT_LE(MinimumWidth(), kScreenWidth) << "scope mode, area collapsed";
    for (const wchar_t* mode : {L"btnfrequencyMode", L"btnDigitalMode", L"btnScopeMode"}) {
        ASSERT_TRUE(window->ClickControl(mode));
        EXPECT_LE(MinimumWidth(), kScreenWidth) << "area collapsed after " << QString::fromStdWString(mode).toStdString();
    }
    ASSERT_TRUE(window->ClickControl(L"btnfrequencyMode"));
    ASSERT_TRUE(window->ClickControl(L"btnShrink"));
    EXPECT_LE(MinimumWidth(), kScreenWidth) << "frequency mode, panel shrunk";
    // The readouts' names ask for their whole text but may give way (ended with an ellipsis).
    auto* label = Widget()->findChild<QLabel*>(QStringLiteral("TextOnTimeGate"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdWString(), GetResourceConfig().GetPromptText(3007));
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_LT(label->minimumSizeHint().width(), label->sizeHint().width());
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowFits, ::testing::Values(1, 3),
                         [](const auto& info) { return info.param == 1 ? "English" : "German"; });

}  // namespace
}  // namespace Tessaryn
