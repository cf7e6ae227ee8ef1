#pragma once

#include "utilities/VarloExport.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VARLO {

// Reader and writer of INI-like text files: "[name]" sections of key=value lines and "<name>"
// sections of plain lines. Files in the ANSI code page, UTF-8 (with its byte-order mark) and
// UTF-16 are read; a rewrite keeps the file's encoding, line ends, comments, list sections and
// every line it did not change, and replaces the file in one step (temporary file and rename).
// A path that is a symbolic link is followed: the file it names is read and rewritten, and the
// link stays. A file without write permission is never written, and a folder is never a file.
class VARLO_API ConfigHelper {
public:
    using KeyMap = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

    ConfigHelper();
    ConfigHelper(const std::wstring& path, const std::wstring& mode);
    // A copy holds the same values but is read-only: only the object that opened the file
    // writes it back.
    ConfigHelper(const ConfigHelper& other);
    ConfigHelper& operator=(const ConfigHelper& other);
    // Writes the changes back (CloseFile).
    ~ConfigHelper();

    // Loads the file with a C-library style mode: "r"/"rb" read-only (the file must exist),
    // "r+" read and write (must exist), "a"/"a+" read and write (created when missing),
    // "w"/"w+" start from an empty file. A second Init with the path already loaded returns true
    // without reading again; after a failed open it tries again.
    bool Init(const std::wstring& path, const std::wstring& mode);

    // False when no writable file is open; else stores the value (written back on close).
    bool WriteConfigKeyVal(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    // The stored value, or `defaultValue` when the section or key is absent.
    std::wstring ReadConfigKeyVal(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& defaultValue) const;
    std::list<std::wstring> ReadConfigListVal(const std::wstring& section) const;
    const KeyMap& GetAllMap() const;

private:
    enum Encoding { ENCODE_ANSI = 1, ENCODE_UTF8 = 2, ENCODE_UTF16 = 3 };

    bool OpenFile(const std::wstring& path, const std::wstring& mode);
    bool CloseFile();
    void ReadSectionData();
    std::wstring GetLine();
    bool PutLine(const std::wstring& line);
    static int GetEncodeType(unsigned char b0, unsigned char b1, unsigned char b2);
    static int TrimString(std::wstring& text);
    static int TrimLeftString(std::wstring& text);
    static int TrimRightString(std::wstring& text);

    std::wstring m_path;
    std::string m_realPath;       // the file behind m_path, links followed (UTF-8)
    bool m_open = false;          // a writable file is loaded; changes go back to it on close
    bool m_loaded = false;        // the last open of m_path succeeded
    int m_encodeType = ENCODE_ANSI;
    bool m_bigEndian = false;     // UTF-16 byte order
    bool m_hasBom = false;
    std::wstring m_newline = L"\r\n";
    bool m_finalNewline = true;
    KeyMap m_keyMap;
    std::map<std::wstring, std::list<std::wstring>> m_listMap;
    bool m_modified = false;
    std::set<std::pair<std::wstring, std::wstring>> m_changedKeys;
    std::vector<std::wstring> m_lines;   // the file as read, line by line
    size_t m_nextLine = 0;
    std::vector<std::wstring> m_output;  // lines of the rewrite
};

}  // namespace VARLO
