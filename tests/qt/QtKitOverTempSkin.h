#pragma once
// The Qt backend and its dialog runner in force over a temporary skin folder that holds the
// test's own layout; the backend and the runner that were in force come back afterwards.
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"
#include "tests/qt/TempFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace TestSupport {

class QtKitOverTempSkin : public ::testing::Test {
protected:
    // Call from SetUp: the layout is written as ZD350Skin/UIXml/<file> of the folder.
    void SetUpWithLayout(const std::string& file, const std::string& layout)
    {
        backend_ = &Tessaryn::QtKit::QtKitBackend::Install();
        previousBackend_ = Kit::GetWindowBackend();
        Kit::SetWindowBackend(backend_);
        previousRunner_ = Kit::SetDialogRunner(std::make_shared<Tessaryn::QtKit::QtDialogRunner>());
        folder_.Write("ZD350Skin/UIXml/" + file, layout);
        Kit::SetResourcePath(folder_.Path());
    }
    void TearDown() override
    {
        Kit::SetDialogRunner(previousRunner_);
        Kit::SetWindowBackend(previousBackend_);
        QCoreApplication::processEvents();
    }

    Tessaryn::QtKit::QtKitBackend* backend_ = nullptr;
    TempFolder folder_;

private:
    Kit::IWindowBackend* previousBackend_ = nullptr;
    std::shared_ptr<Kit::IDialogRunner> previousRunner_;
};

}  // namespace TestSupport
