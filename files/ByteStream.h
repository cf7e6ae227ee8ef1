#pragma once
// Little-endian byte writer and bounded reader for the program's binary files. The reader
// never reads past its end: a read that does not fit fails, sets the stream bad and leaves
// the destination untouched; every later read fails too. Counts and lengths taken from a
// file are checked against the bytes that remain before anything is allocated for them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace Tessaryn {

static_assert(std::endian::native == std::endian::little, "the file codecs copy little-endian numbers as they lie");

// Counts the bytes that the file readers allocate for what they read (sample buffers, value
// arrays, texts), per thread, so tests can bound what a hostile file makes a reader take.
struct FileReadAllocations {
    static std::size_t& Bytes() noexcept
    {
        thread_local std::size_t bytes = 0;
        return bytes;
    }
    static void Note(std::size_t bytes) noexcept { Bytes() += bytes; }
};

class ByteWriter {
public:
    std::vector<uint8_t>& Bytes() noexcept { return bytes_; }
    std::size_t Size() const noexcept { return bytes_.size(); }

    template <typename T>
        requires std::is_arithmetic_v<T>
    void Put(T value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
    }
    void PutBytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    // uint32 byte length, then the bytes, without terminator.
    void PutString(const std::string& text)
    {
        Put(static_cast<uint32_t>(text.size()));
        PutBytes(text.data(), text.size());
    }
    // int32 character count, then UTF-16 code units.
    void PutWideText(const std::wstring& text);

private:
    std::vector<uint8_t> bytes_;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) noexcept : bytes_(bytes) {}

    bool Good() const noexcept { return good_; }
    std::size_t Offset() const noexcept { return offset_; }
    std::size_t Remaining() const noexcept { return good_ ? bytes_.size() - offset_ : 0; }
    bool AtEnd() const noexcept { return good_ && offset_ == bytes_.size(); }
    void SetBad() noexcept { good_ = false; }

    template <typename T>
        requires std::is_arithmetic_v<T>
    bool Get(T& out) noexcept
    {
        return GetBytes(&out, sizeof(T));
    }
    bool GetBytes(void* out, std::size_t n) noexcept
    {
        if (!Fits(n, 1)) {
            return false;
        }
        if (n != 0) {
            std::memcpy(out, bytes_.data() + offset_, n);
        }
        offset_ += n;
        return true;
    }
    // The next n bytes, consumed, without a copy.
    std::span<const uint8_t> Take(std::size_t n) noexcept
    {
        if (!Fits(n, 1)) {
            return {};
        }
        auto out = bytes_.subspan(offset_, n);
        offset_ += n;
        return out;
    }
    // True when count elements of at least elementBytes each can still follow; a negative or
    // larger count sets the stream bad.
    bool Fits(int64_t count, std::size_t elementBytes) noexcept
    {
        if (!good_ || count < 0 ||
            static_cast<uint64_t>(count) > (bytes_.size() - offset_) / (elementBytes == 0 ? 1 : elementBytes)) {
            good_ = false;
            return false;
        }
        return true;
    }
    // A count word that must be >= 0 and leave room for that many elements.
    bool GetCount(int32_t& out, std::size_t minElementBytes) noexcept
    {
        int32_t n = 0;
        if (!Get(n) || !Fits(n, minElementBytes)) {
            return false;
        }
        out = n;
        return true;
    }
    bool GetString(std::string& out);
    bool GetWideText(std::wstring& out, std::size_t maxChars);

private:
    std::span<const uint8_t> bytes_;
    std::size_t offset_ = 0;
    bool good_ = true;
};

// Reads a whole file into memory; false when it is not a regular file or cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

} // namespace Tessaryn
