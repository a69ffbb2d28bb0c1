/*
 * Turns foreign text into one file-name component. Each byte is either copied or written as '%'
 * plus two upper-case hex digits: a byte is encoded when it is unsafe, or when it belongs to a
 * whole text of "." or "..". The result is refused, never cut, when it would not fit.
 */
#include "os/name_text.h"

#include <cstring>

namespace {

bool unsafe(unsigned char c)
{
    return c == '/' || c == '%' || c < 0x20 || c == 0x7F;
}

} // namespace

int name_text_encode(const char *text, size_t len, char *out, size_t size)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (!text || !out || size == 0)
        return -1;
    len = strnlen(text, len);
    // "." and ".." would name the directory itself or its parent.
    const bool dots = (len == 1 || len == 2) && std::strspn(text, ".") == len;
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool encode = dots || unsafe(c);
        const size_t need = encode ? NAME_TEXT_GROWTH : 1;
        // Space left is size - 1 - n, one byte being kept for the NUL. With size 4 and n 0, an
        // encoded byte needs 3 of the 3 bytes left, so it fits.
        if (need > size - 1 - n)
            return -1;
        if (encode) {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 0xF];
        } else {
            out[n++] = static_cast<char>(c);
        }
    }
    out[n] = '\0';
    return static_cast<int>(n);
}
