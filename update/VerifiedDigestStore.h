#pragma once
// The SHA-256 digests of the files the update step verified: each download checked against its
// offer and each regular file extracted from a verified package. Only a file listed here, and
// still matching, is ever started. Kept in the per-user data folder, written atomically.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Tessaryn::Update {

class VerifiedDigestStore {
public:
    // Reads the store file (a missing or unreadable file is an empty store).
    explicit VerifiedDigestStore(std::filesystem::path file);

    // "<data folder>/Tessaryn/VerifiedDigests.txt" ($XDG_DATA_HOME, else ~/.local/share).
    static std::filesystem::path DefaultFile();

    // Records the digest of the file (path made absolute); false when it could not be saved.
    bool Record(const std::filesystem::path& file, const std::string& sha256);
    std::optional<std::string> Lookup(const std::filesystem::path& file) const;
    bool Clear();

private:
    bool SaveLocked() const;
    static std::string Key(const std::filesystem::path& file);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> digests_;  // absolute path (UTF-8) -> digest
};

}  // namespace Tessaryn::Update
