#pragma once

#include "utilities/VarloExport.h"

#include <string>

namespace VARLO {

// Compares two version texts such as "V1.2.10" and "v1.2.9": the numbers after the first 'v'
// (else 'V') are compared one by one; 1 when a is newer, -1 when older, else the difference of
// the number counts (so "v1.2" against "v1.2.0" is -1). Texts without a 'v' parse as no numbers.
VARLO_API int CompareVersion(const std::wstring& a, const std::wstring& b);

// Folder of the running program's executable, ending in '/'.
VARLO_API const wchar_t* GetCurPath();

// Reads the first line of a text file (up to a line feed, carriage return or the end), converted
// with the default code page. False when the file cannot be opened.
VARLO_API bool ReadCarFile(const std::wstring& path, std::wstring& out);

// True when the path exists (file or folder); false on any error.
VARLO_API bool FileExist(const std::wstring& path);
// True when the path does not exist; else whether the file was removed (false on an error).
VARLO_API bool DeleteFileW(const std::wstring& path);
// True when the path exists; else whether all missing levels were created (false on an error).
VARLO_API bool CreateDir(const std::wstring& path);
// True when the path does not exist; else whether the folder was removed with its contents.
VARLO_API bool DeleteDir(const std::wstring& path);

// Today's local date as eight digits YYYYMMDD.
VARLO_API std::wstring GetCurDate();

// The current language id ("cn" at load) and its code page, which becomes the default code page
// of the conversions (StrCvt::m_iCodePage).
VARLO_API void SetLangId(const std::wstring& id);
VARLO_API void SetCurLang(const std::wstring& displayName);
VARLO_API void GetLangNameW(std::wstring& out);
// The current id; the pointer stays valid until the calling thread's next GetCurLang.
VARLO_API const wchar_t* GetCurLang();

}  // namespace VARLO
