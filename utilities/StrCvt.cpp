/*
 * Hands text to the detail code-page functions and keeps each result in one of two per-thread
 * strings, whose character pointer goes back to the caller. The overloads without a code page load
 * the shared atomic default and forward to those that take one.
 */
#include "utilities/StrCvt.h"

#include "utilities/CodePage.h"

namespace VARLO {

std::atomic<unsigned int> StrCvt::m_iCodePage{0};
thread_local std::string StrCvt::m_SaveResultA;
thread_local std::wstring StrCvt::m_SaveResultW;

void StrCvt::InitDefCodePage(unsigned int codePage) { m_iCodePage.store(codePage); }

void StrCvt::SetAnsiCodePage(unsigned int codePage) { detail::SetAnsiCodePage(codePage); }

const char* StrCvt::CvtW2A(const std::wstring& text, unsigned int codePage)
{
    m_SaveResultA = detail::WideToCodePage(text, codePage);
    return m_SaveResultA.c_str();
}

const char* StrCvt::CvtW2A(const std::wstring& text) { return CvtW2A(text, m_iCodePage.load()); }

const wchar_t* StrCvt::CvtA2W(const std::string& text, unsigned int codePage)
{
    m_SaveResultW = detail::CodePageToWide(text, codePage);
    return m_SaveResultW.c_str();
}

const wchar_t* StrCvt::CvtA2W(const std::string& text) { return CvtA2W(text, m_iCodePage.load()); }

const char* StrCvt::CvtA2A(const std::string& text, unsigned int fromPage, unsigned int toPage)
{
    // Equal pages skip the round trip through wide text, so the bytes come back unchanged even
    // where that page could not represent them.
    if (fromPage == toPage) {
        m_SaveResultA = text;
        return m_SaveResultA.c_str();
    }
    m_SaveResultA = detail::WideToCodePage(detail::CodePageToWide(text, fromPage), toPage);
    return m_SaveResultA.c_str();
}

}  // namespace VARLO
