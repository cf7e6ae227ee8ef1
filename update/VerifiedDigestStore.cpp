/*
 * Keeps a map from normalized file path to digest and mirrors it in a text file with one line per
 * entry. The constructor loads that file once; afterwards lookups are answered from memory, while
 * Record and Clear change the map and rewrite the whole file under the same mutex.
 */
#include "update/VerifiedDigestStore.h"

#include "update/UpdateTypes.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace Tessaryn::Update {

VerifiedDigestStore::VerifiedDigestStore(std::filesystem::path file) : file_(std::move(file))
{
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // "<64 hex digits> <absolute path>"
        if (line.size() < 66 || line[64] != ' ' || !IsSha256Text(line.substr(0, 64)))
            continue;
        digests_[line.substr(65)] = line.substr(0, 64);
    }
}

std::filesystem::path VerifiedDigestStore::DefaultFile()
{
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / "Tessaryn" / "VerifiedDigests.txt";
}

std::string VerifiedDigestStore::Key(const std::filesystem::path& file)
{
    // Normalizing is purely textual: "/a/b/../c" becomes "/a/c", and links are not resolved. On an
    // error the path is used as given.
    std::error_code ec;
    auto absolute = std::filesystem::absolute(file, ec).lexically_normal();
    return (ec ? file : absolute).string();
}

bool VerifiedDigestStore::Record(const std::filesystem::path& file, const std::string& sha256)
{
    if (!IsSha256Text(sha256))
        return false;
    std::string digest = sha256;
    std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::lock_guard lock(mutex_);
    digests_[Key(file)] = digest;
    // The map keeps the new entry even if saving fails; false speaks only of the file.
    return SaveLocked();
}

std::optional<std::string> VerifiedDigestStore::Lookup(const std::filesystem::path& file) const
{
    std::lock_guard lock(mutex_);
    auto it = digests_.find(Key(file));
    if (it == digests_.end())
        return std::nullopt;
    return it->second;
}

bool VerifiedDigestStore::Clear()
{
    std::lock_guard lock(mutex_);
    digests_.clear();
    return SaveLocked();
}

// The caller must already hold mutex_, which cannot be locked twice by one thread.
bool VerifiedDigestStore::SaveLocked() const
{
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // The temporary file sits in the same folder so that the rename stays within one file system.
    const auto temp = file_.parent_path() / (file_.filename().string() + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& [path, digest] : digests_)
            out << digest << ' ' << path << '\n';
        // Flushing brings out late write errors before the old file is replaced.
        out.flush();
        if (!out) {
            LOG(WARNING) << "verified digests: cannot write " << temp.string();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, file_, ec);
    if (ec) {
        LOG(WARNING) << "verified digests: cannot replace " << file_.string() << ": " << ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace Tessaryn::Update
