/*
 * Reverses the password-driven byte cipher in place. The constructor runs the password through
 * UpdateKeys, and Decrypt carries the same three keys on from byte to byte, so AcceptHeader must
 * come first and the entry's data must follow in stored order, with a fresh object for another
 * entry.
 */
#include "utilities/ZipDecryptor.h"

#include <zlib.h>

namespace VARLO {
namespace {

uint32_t Crc32Byte(uint32_t crc, unsigned char byte)
{
    static const z_crc_t* const table = get_crc_table();
    return static_cast<uint32_t>(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

ZipDecryptor::ZipDecryptor(const std::string& password) : m_keys{0x12345678u, 0x23456789u, 0x34567890u}
{
    for (char c : password) {
        UpdateKeys(static_cast<unsigned char>(c));
    }
}

void ZipDecryptor::UpdateKeys(unsigned char plain)
{
    m_keys[0] = Crc32Byte(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = Crc32Byte(m_keys[2], static_cast<unsigned char>(m_keys[1] >> 24));
}

void ZipDecryptor::Decrypt(unsigned char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const uint32_t temp = (m_keys[2] & 0xFFFF) | 2;
        data[i] = static_cast<unsigned char>(data[i] ^ ((temp * (temp ^ 1)) >> 8));
        // The keys advance on the decrypted byte, so this must follow the line that rewrites
        // data[i].
        UpdateKeys(data[i]);
    }
}

bool ZipDecryptor::AcceptHeader(unsigned char* header, unsigned char checkByte)
{
    Decrypt(header, kHeaderBytes);
    return header[kHeaderBytes - 1] == checkByte;
}

}  // namespace VARLO
