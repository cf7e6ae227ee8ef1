#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VARLO {

// The traditional zip encryption ("ZipCrypto"): three keys driven by the password and by every
// decrypted byte. Internal to the library (the system's minizip build decrypts nothing).
class ZipDecryptor {
public:
    static constexpr size_t kHeaderBytes = 12;

    explicit ZipDecryptor(const std::string& password);

    // Decrypts the 12-byte encryption header; true when its last byte matches `checkByte` (the
    // high byte of the CRC, or of the DOS time when the entry has a data descriptor), which a
    // wrong password fails 255 times in 256.
    bool AcceptHeader(unsigned char* header, unsigned char checkByte);
    void Decrypt(unsigned char* data, size_t size);

private:
    void UpdateKeys(unsigned char plain);

    uint32_t m_keys[3];
};

}  // namespace VARLO
