#pragma once
// Runs the math-channel dialogs on the window kit alone (no widgets), with a scripted dialog
// runner standing in for the person, the skin of the source tree and its English texts.
#include "core/ResourceConfig.h"
#include "math/FormulaBuiltins.h"
#include "platform/kit/MessageDispatcher.h"
#include "platform/kit/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tessaryn::MathDialogTest {

class ScriptedRunner : public Kit::IDialogRunner {
public:
    std::function<void(Kit::CWindowWnd&)> onModal;
    std::optional<std::wstring> path;
    std::vector<std::wstring> messages;       // caption + ": " + text
    std::vector<Kit::UINT> messageTypes;
    std::vector<Kit::FileDialogRequest> fileRequests;

    void RunModal(Kit::CWindowWnd& window) override
    {
        if (onModal)
            onModal(window);
    }
    int MessageBox(Kit::HWND, const std::wstring& text, const std::wstring& caption, Kit::UINT type) override
    {
        messages.push_back(caption + L": " + text);
        messageTypes.push_back(type);
        return Kit::IDOK;
    }
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest& request) override
    {
        fileRequests.push_back(request);
        return path;
    }
};

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitBuiltins();
        previousBackend_ = Kit::GetWindowBackend();
        Kit::SetWindowBackend(nullptr);
        Kit::SetResourcePath(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin");
        Kit::MessageDispatcher::Instance().BindGuiThread();
        runner_ = std::make_shared<ScriptedRunner>();
        previousRunner_ = Kit::SetDialogRunner(runner_);
    }
    void TearDown() override
    {
        Kit::SetDialogRunner(previousRunner_);
        Kit::SetWindowBackend(previousBackend_);
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    // A language text as the dialogs show it.
    std::wstring T(int key) const { return texts_.GetPromptText(key); }
    // The one message box shown since the last call ("" when none or more).
    std::wstring TakeMessage()
    {
        std::wstring m = runner_->messages.size() == 1 ? runner_->messages.front() : L"";
        runner_->messages.clear();
        return m;
    }

    CResourceConfig texts_{std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin"};
    std::shared_ptr<ScriptedRunner> runner_;
    std::shared_ptr<Kit::IDialogRunner> previousRunner_;
    Kit::IWindowBackend* previousBackend_ = nullptr;
};

} // namespace Tessaryn::MathDialogTest
