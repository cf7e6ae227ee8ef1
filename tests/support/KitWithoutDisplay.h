#pragma once
// A fixture for dialogs driven through the kit with no window backend: layouts come from the
// source tree's skin, notifications and results work, nothing is shown. The backend that was
// in force comes back afterwards.
#include "platform/kit/MessageDispatcher.h"
#include "platform/kit/Window.h"

#include <gtest/gtest.h>

namespace Tessaryn::Testing {

class KitWithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousBackend_ = Kit::GetWindowBackend();
        Kit::SetWindowBackend(nullptr);
        Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
        Kit::MessageDispatcher::Instance().BindGuiThread();
    }
    void TearDown() override
    {
        Kit::MessageDispatcher::Instance().ProcessPending();
        Kit::SetWindowBackend(previousBackend_);
    }

private:
    Kit::IWindowBackend* previousBackend_ = nullptr;
};

}  // namespace Tessaryn::Testing
