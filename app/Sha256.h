#pragma once
// SHA-256 of a byte string or a file, as lower-case hex text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaryn {

std::string Sha256Hex(std::string_view data);
// nullopt when the file cannot be read.
std::optional<std::string> Sha256FileHex(const std::filesystem::path& file);

}  // namespace Tessaryn
