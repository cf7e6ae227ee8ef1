#pragma once
// Writing a file the user keeps so that it is either the old file or the complete new one:
// the bytes go to a temporary file in the same folder, which is flushed to disk (fsync),
// renamed over the target, and the folder is flushed too. On any failure the temporary is
// removed and the target is left byte for byte as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace Tessaryn {

// Writes bytes as the whole content of path. False (with a reason in `error` when given) when
// anything fails; the old file, if any, is then unchanged and no temporary remains.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error = nullptr);

// Test hook: every later write fails, as on a full disk, once the file has `failAtOffset`
// bytes (0: nothing is written; the content's size: the final flush fails). std::nullopt
// removes the fault.
void SetAtomicWriteFault(std::optional<std::size_t> failAtOffset);

} // namespace Tessaryn
