// Little-endian readers and writers for the adapter's byte layouts, done a
// byte at a time so they give the same result on any host and any alignment,
// and the reader of their fixed-width text fields.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_BYTE_ORDER_H
#define HLVD_MGMT_AW_VEXO_BACKEND_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint16_t le16_at(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t le32_at(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void put_le16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// A text field of `src_size` bytes, which the text may fill without a
// terminator, into `dst` (`dst_size` bytes): cut to fit and terminated.
inline void field_text(char *dst, size_t dst_size, const void *src, size_t src_size)
{
    size_t n = strnlen(static_cast<const char *>(src), src_size);
    if (n >= dst_size)
        n = dst_size - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

#endif
