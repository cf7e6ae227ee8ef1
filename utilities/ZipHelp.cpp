/*
 * Wraps the archive handle and turns failures into result codes, leaving the reading itself to the
 * handle layer. An archive must be open before entries can be counted or extracted; reopening and
 * destruction both go through ColseFile, so one object holds at most one handle.
 */
#include "utilities/ZipHelp.h"

#include "utilities/CodePage.h"
#include "utilities/ZipArchiveReader.h"

#include <new>

namespace VARLO {

std::wstring ZipEntryName(const ZIPENTRY& entry)
{
    std::u16string units;
    for (char16_t unit : entry.name) {
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    std::wstring name;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. A surrogate without its partner is copied unchanged.
            name.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            name.push_back(static_cast<wchar_t>(unit));
        }
    }
    return name;
}

CZipHelp::CZipHelp() = default;

CZipHelp::~CZipHelp() { ColseFile(); }

bool CZipHelp::OpenFile(const std::wstring& path, const std::string& password)
{
    ColseFile();
    try {
        m_handle = OpenZipArchive(path, password, m_limits);
    } catch (const std::bad_alloc&) {
        m_handle = nullptr;
    }
    return m_handle != nullptr;
}

bool CZipHelp::ColseFile()
{
    CloseZipHandle(m_handle);
    return true;
}

int CZipHelp::GetItemCount()
{
    return m_handle == nullptr ? 0 : static_cast<int>(m_handle->reader->positions.size());
}

unsigned long CZipHelp::GetItemInfo(int index, ZIPENTRY& entry)
{
    // Cleared before the call, so an exception on the way does not leave the caller with the
    // previous entry's name and size.
    entry.index = 0;
    entry.name[0] = 0;
    entry.unc_size = 0;
    try {
        return GetZipEntryInfo(m_handle, index, entry);
    } catch (const std::exception&) {
        return ZIP_ERR_READ;
    }
}

unsigned long CZipHelp::UpzipItemToDest(int index, const std::wstring& dest)
{
    try {
        return ExtractZipEntry(m_handle, index, dest);
    } catch (const std::exception&) {
        return ZIP_ERR_WRITE;
    }
}

unsigned long CZipHelp::UpzipItemToDest(const std::wstring& name, const std::wstring& dest)
{
    if (m_handle == nullptr) {
        return ZIP_ERR_ARGS;
    }
    try {
        int index = -1;
        // A non-zero result ends as ZIP_ERR_NOT_FOUND, including that for an overlong name; the
        // length counts UTF-8 bytes, not characters.
        if (FindZipEntryContaining(m_handle, detail::WideToUtf8(name), index) != 0) {
            return ZIP_ERR_NOT_FOUND;
        }
        return ExtractZipEntry(m_handle, index, dest);
    } catch (const std::exception&) {
        return ZIP_ERR_WRITE;
    }
}

void CZipHelp::SetLimits(const ZipLimits& limits) { m_limits = limits; }

const ZipLimits& CZipHelp::GetLimits() const { return m_limits; }

}  // namespace VARLO
