#pragma once
// A dialog runner for tests: modal dialogs are answered by their C++ type (never by window
// name), message boxes are recorded and answered with a fixed result. A dialog nobody
// answers is cancelled.
#include "platform/kit/Window.h"

#include <deque>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tessaryn::Testing {

class ScriptedDialogRunner : public Kit::IDialogRunner {
public:
    // Answers every dialog of type T (the handler clicks or closes it).
    template <class T>
    void On(std::function<void(T&)> answer)
    {
        handlers_.push_back([answer](Kit::CWindowWnd& w) {
            if (auto* t = dynamic_cast<T*>(&w)) {
                answer(*t);
                return true;
            }
            return false;
        });
    }

    void RunModal(Kit::CWindowWnd& window) override
    {
        {
            std::lock_guard lock(mutex_);
            shown_.push_back(typeid(window).name());
        }
        for (auto& h : handlers_)
            if (h(window))
                break;
        if (!window.IsClosed())
            window.Close(Kit::IDCANCEL);
    }

    int MessageBox(Kit::HWND, const std::wstring& text, const std::wstring& caption, Kit::UINT) override
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(text);
        captions_.push_back(caption);
        return messageAnswer;
    }

    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return std::nullopt; }

    std::vector<std::wstring> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::wstring> Captions() const
    {
        std::lock_guard lock(mutex_);
        return captions_;
    }
    template <class T>
    int Shown() const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& s : shown_)
            n += s == typeid(T).name();
        return n;
    }

    int messageAnswer = Kit::IDOK;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<bool(Kit::CWindowWnd&)>> handlers_;
    std::vector<std::string> shown_;
    std::vector<std::wstring> messages_;
    std::vector<std::wstring> captions_;
};

// Also answers the file dialogs from a queue (an empty answer, or none left, cancels) and
// keeps what was asked.
class FileDialogAnswers : public ScriptedDialogRunner {
public:
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest& request) override
    {
        asked.push_back(request);
        if (answers.empty())
            return std::nullopt;
        std::optional<std::wstring> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::wstring>> answers;
    std::vector<Kit::FileDialogRequest> asked;
};

// Installs the runner for the scope of the object.
class ScopedDialogRunner {
public:
    explicit ScopedDialogRunner(std::shared_ptr<Kit::IDialogRunner> runner) : old_(Kit::SetDialogRunner(std::move(runner))) {}
    ~ScopedDialogRunner() { Kit::SetDialogRunner(old_); }

private:
    std::shared_ptr<Kit::IDialogRunner> old_;
};

}  // namespace Tessaryn::Testing
