#pragma once

#include "utilities/VarloExport.h"

#include <atomic>
#include <string>

namespace VARLO {

// Conversions between wide text and 8-bit code pages (Windows code-page numbers: 936, 1252,
// 65001 for UTF-8, 0 for the ANSI code page, ...).
//
// A returned pointer points into a result string of the calling thread and stays valid until the
// same thread's next conversion that writes that string (CvtW2A and CvtA2A share the 8-bit
// result, CvtA2W has the wide one). Threads never see each other's results.
class VARLO_API StrCvt {
public:
    StrCvt& operator=(const StrCvt&) { return *this; }

    static void InitDefCodePage(unsigned int codePage);

    static const char* CvtW2A(const std::wstring& text, unsigned int codePage);
    static const char* CvtW2A(const std::wstring& text);
    static const wchar_t* CvtA2W(const std::string& text, unsigned int codePage);
    static const wchar_t* CvtA2W(const std::string& text);
    static const char* CvtA2A(const std::string& text, unsigned int fromPage, unsigned int toPage);

    // Which code page "the ANSI code page" (0) stands for: 1252 by default, 936 for Chinese.
    static void SetAnsiCodePage(unsigned int codePage);

    // Default code page of the one-argument conversions; 0 (the ANSI code page) at load.
    static std::atomic<unsigned int> m_iCodePage;
    static thread_local std::string m_SaveResultA;
    static thread_local std::wstring m_SaveResultW;
};

}  // namespace VARLO
