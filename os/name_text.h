// Text that is not ours (an adapter's serial, the host name) as part of one
// file name. Text that is already safe is kept byte for byte, so a normal
// adapter's file names stay as they were; otherwise '/', '%', control bytes
// and DEL become "%XX" (upper-case hex), and a text that is "." or ".." has
// its dots encoded too. '%' is always encoded, so two different texts never
// give one name.
#ifndef HLVD_OS_NAME_TEXT_H
#define HLVD_OS_NAME_TEXT_H

#include <cstddef>

// At most this many bytes for each byte of text.
#define NAME_TEXT_GROWTH 3

// Encodes the `len` bytes of `text` (a NUL among them ends it) into `out` of
// `size` bytes, NUL-terminated. Answers the length written, or -1 when the
// name with its NUL would not fit: refused, never cut.
int name_text_encode(const char *text, size_t len, char *out, size_t size);

#endif
