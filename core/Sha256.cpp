/*
 * Computes SHA-256 digests as hex text, for a block of memory or for a file read in 64 KiB pieces
 * so that its size does not affect memory use.
 */
#include "core/Sha256.h"

#include <fstream>

namespace Tessaryn {

std::string Sha256Hex(std::string_view data)
{
    Sha256 sha;
    sha.Update(data.data(), data.size());
    return sha.HexDigest();
}

std::optional<std::string> Sha256FileHex(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    Sha256 sha;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and ends the loop, but its gcount bytes still
        // belong to the digest.
        sha.Update(buffer, std::size_t(in.gcount()));
    }
    if (in.bad())
        return std::nullopt;
    return sha.HexDigest();
}

}  // namespace Tessaryn
