#pragma once
// The program's INI files and the user-interface texts: the language choice, that language's
// text table (texts looked up by number), the version keys of "cfg.ini" / "cfg_internal.ini"
// and the description of a pending update in "update/cfg.ini". All files lie beside the program.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace Tessaryn {

class CResourceConfig {
public:
    // Reads everything from the running program's folder.
    CResourceConfig();
    // Reads everything from the given folder (which stands for the program's folder).
    explicit CResourceConfig(std::filesystem::path programFolder);
    virtual ~CResourceConfig();

    // The text stored under the key; an empty text when the key is absent.
    const std::wstring& GetPromptText(int key) const;
    int GetLanguageIndex() const { return languageIndex_; }

    std::wstring GetSoftVersion() const { return softVersion_; }
    std::wstring GetSerialSwNo() const { return serialSwNo_; }
    std::wstring GetSerialHwNo() const { return serialHwNo_; }
    std::wstring GetFwVersion() const { return fwVersion_; }
    std::wstring GetNewData() const { return newData_; }
    std::wstring GetBaseVersion() const { return baseVersion_; }
    std::wstring GetBaseDate() const { return baseDate_; }
    std::wstring GetHwUpdateName() const { return hwUpdateName_; }
    std::wstring GetUsbSerialNo() const { return usbSerialNo_; }
    std::wstring GetUsbVersion() const { return usbVersion_; }
    std::wstring GetUsbUpdateName() const { return usbUpdateName_; }

    std::wstring GetUpdateSerialSwNo() const { return updSerialSwNo_; }
    std::wstring GetUpdateSoftVersion() const { return updSoftVersion_; }
    std::wstring GetUpdateZipName() const { return updZipName_; }
    std::wstring GetUpdateExeName() const { return updExeName_; }

    void LoadPromptTable();
    void ReadVersionInfo();
    void ReadUpdateInfo();

    // The pending update's program inside the update folder, only when its name is a plain
    // file name (no folder separators, no "..", no drive or absolute path).
    std::optional<std::filesystem::path> GetUpdateProgramPath() const;
    // Deletes every file (not sub-folders) in the update folder; returns how many went.
    int PurgeUpdateFolder() const;
    // Writes one key of "cfg.ini".
    bool WriteCfgValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) const;
    // "LanguageKey" of "Language.ini" (0 when the key is missing); false, index unchanged,
    // when the file does not exist.
    bool GetLanguageIndex(int& index) const;
    // Writes the index, only when "Language.ini" exists.
    bool SetLanguageIndex(int index) const;

    // The program's folder; false when it could not be found.
    bool GetExeDirectory(std::filesystem::path& folder) const;

    static std::filesystem::path RunningProgramFolder();

private:
    std::filesystem::path folder_;
    bool haveFolder_ = false;
    std::map<int, std::wstring> promptTable_;
    int languageIndex_ = 0;
    std::wstring serialSwNo_, softVersion_, serialHwNo_, fwVersion_, newData_, baseVersion_, baseDate_,
        hwUpdateName_, usbSerialNo_, usbVersion_, usbUpdateName_;
    std::wstring updSerialSwNo_, updSoftVersion_, updZipName_, updExeName_;
};

// The process-wide configuration, built on first use from the program's folder.
CResourceConfig& GetResourceConfig();

// INI file access with the classic profile rules: section and key names compare without regard
// to letter case, values are trimmed, a value is cut at 255 characters.
std::wstring ReadIniString(const std::filesystem::path& file, const std::wstring& section, const std::wstring& key,
                           const std::wstring& fallback = L"");
int ReadIniInt(const std::filesystem::path& file, const std::wstring& section, const std::wstring& key, int fallback);
bool WriteIniString(const std::filesystem::path& file, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value);

}  // namespace Tessaryn
