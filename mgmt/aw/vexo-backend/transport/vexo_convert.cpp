/*
 * Turns texts into fields, numbers and address bytes, and back. The column parsers split a private
 * copy of a line at delimiters and return a new counted copy of one field. The number helpers read
 * hexadecimal and other bases. The validators judge IPv4, IPv6, MAC and iSCSI texts before copying
 * out their bytes or canonical form. The IPv4 and MAC checks share one two-pass scan: read the
 * groups between separators and count them, then recheck every character; ip_rules_reject and
 * mask_ok add the per-type IPv4 rules.
 */
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "mgmt/vexo/core/debug.h"

namespace
{

// A counted copy of `len` characters of `text`, terminated.
char *counted_copy(const char *text, size_t len)
{
    // Allocated with vexo_dmalloc, so the copy goes back with vexo_dfree; a failed allocation
    // gives null, which parse_column passes on.
    char *copy = static_cast<char *>(vexo_dmalloc(len + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// The field as a counted copy without one trailing newline.
char *field_copy(const char *field)
{
    size_t len = std::strlen(field);
    // Only one newline is dropped: "b\n\n" keeps "b\n".
    if (len > 0 && field[len - 1] == '\n')
        --len;
    return counted_copy(field, len);
}

// Splits a work copy; null when the column does not exist. `skip_empty`
// moves past runs of delimiters.
char *parse_column(const char *text, int column, const char *delimiters, bool skip_empty)
{
    if (!text || !delimiters || column < 1)
        return nullptr;
    size_t len = std::strlen(text);
    // The split writes terminators into its text, so it works on a copy and the caller's text is
    // left as it was.
    char *work = counted_copy(text, len);
    if (!work)
        return nullptr;
    // n counts delimiters, so the text has n + 1 fields. A text with no delimiter gives n == 0 and
    // null for every column, and column - 1 > n turns away a column past the last field, as column
    // 5 of "a,b" (n = 1).
    int n = backend_split(work, delimiters);
    if (n == 0 || column - 1 > n) {
        vexo_dfree(work);
        return nullptr;
    }
    // end is the copy's final terminator; a step that lands past it, or on it while empties are
    // skipped, means the column is missing.
    const char *end = work + len;
    const char *p = work;
    for (int c = 1; c < column; ++c) {
        p += std::strlen(p) + 1; // past this field and its delimiter
        // Trace of "a,,b", column 2: the copy is "a\0\0b" and the first step puts p on the empty
        // second field; parse_file returns "" there, while vexo_parse skips the terminator run and
        // returns "b".
        if (skip_empty) {
            while (p < end && *p == '\0')
                ++p;
        }
        if (p > end || (skip_empty && p == end)) {
            vexo_dfree(work);
            return nullptr;
        }
    }
    // The field is copied before the work copy is freed, since p points into it.
    char *out = field_copy(p);
    vexo_dfree(work);
    return out;
}

// The first size - 1 characters of `src`, terminated: texts longer than a
// validator's work buffer are judged by their start.
void copy_prefix(char *dst, size_t size, const char *src)
{
    // strnlen stops at size - 1, so dst needs size bytes and size must be at least 1: a
    // 20-character text into a 16-byte buffer keeps its first 15 characters.
    size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Value of one hexadecimal character in either case, or -1, which convert and is_hex use to stop
// or reject.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Subnet-mask probe values, in the order the check moves through them.
const uint8_t kMaskProbe[] = {0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00};
const int kMaskProbeCount = sizeof kMaskProbe / sizeof kMaskProbe[0];

int probe_index(uint8_t b, int from)
{
    for (int i = from; i < kMaskProbeCount; ++i)
        if (kMaskProbe[i] == b)
            return i;
    return -1;
}

bool mask_ok(const uint8_t b[4])
{
    int i = 0;
    while (i < 4 && b[i] == 0xFF)
        ++i;
    if (i == 4)
        return true;
    int probe = probe_index(b[i], 0);
    if (probe < 0)
        return false;
    for (int j = i + 1; j < 4; ++j) {
        if (b[j] == 0)
            continue;
        int k = probe_index(b[j], probe);
        if (k < 0)
            return false;
        probe = k;
    }
    return true;
}

bool ip_rules_reject(const uint8_t b[4], uint32_t type)
{
    bool all0 = b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
    bool all255 = b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255;
    bool host = all0 || all255 || b[0] == 127 || b[0] == 255 || (b[0] == 0 && b[1] == 0);
    switch (type) {
    case VEXO_IP_ANY_NONZERO:
        return all0;
    case VEXO_IP_HOST:
        return host;
    case VEXO_IP_HOST_NO_NET_BCAST:
        return host || b[3] == 0 || b[3] == 255;
    case VEXO_IP_UNICAST:
        return host || (b[0] >= 224 && b[0] <= 247) || b[3] == 255;
    case VEXO_IP_SUBNET_MASK:
        return all0 || !mask_ok(b);
    // VEXO_IP_NO_RULE and any unknown type reject nothing.
    default:
        return false;
    }
}

// Separators of a MAC text.
bool mac_sep(char c)
{
    return c == '-' || c == ':';
}

// Appends to a working text limited to 39 characters.
bool append(std::string &work, const std::string &s)
{
    // 39 is the length of the IPv6 full form (eight 4-digit groups and seven colons), so a text
    // that grows past it can't be an address.
    if (work.size() + s.size() > 39)
        return false;
    work += s;
    return true;
}

std::string padded_group(const std::string &digits)
{
    // Left-pads to four digits, so "DB8" gives "0DB8"; callers check size <= 4 first, since a
    // longer group would underflow 4 - size.
    return std::string(4 - digits.size(), '0') + digits;
}

} // namespace

// Each replaced separator ends a field, so the count is one less than the number of fields; empty
// fields stay as adjacent terminators.
int backend_split(char *text, const char *separators)
{
    if (!text || !separators)
        return 0;
    int n = 0;
    for (char *p = text; *p; ++p) {
        if (std::strchr(separators, *p)) {
            *p = '\0';
            ++n;
        }
    }
    return n;
}

char *parse_file(const char *text, int column, const char *delimiters)
{
    return parse_column(text, column, delimiters, false);
}

char *vexo_parse(const char *text, int column, const char *delimiters)
{
    return parse_column(text, column, delimiters, true);
}

int get_field(const char *source, char delimiter, char *out, int out_len)
{
    if (!source || !out || out_len <= 0)
        return 1;
    std::memset(out, 0, static_cast<size_t>(out_len));
    if (source[0] == delimiter)
        return 1;
    int i = 0;
    // The copy stops at the delimiter, the terminator or one byte short of out_len; a field cut
    // short is logged, and the result is still 0.
    for (; source[i] && source[i] != delimiter; ++i) {
        if (i == out_len - 1) {
            // The terminator needs the last byte.
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "dest len is smaller %d %d", i, out_len);
            break;
        }
        out[i] = source[i];
    }
    return 0;
}

int word_count(const char *text, const char *separator)
{
    if (!text || !separator || !separator[0])
        return 0;
    int n = 0;
    size_t len = std::strlen(separator);
    // Each search restarts after the whole match, so "aaaa" holds two "aa", not three.
    for (const char *p = std::strstr(text, separator); p; p = std::strstr(p + len, separator))
        ++n;
    return n;
}

int is_hex(const char *text, int len)
{
    // The null check sits inside the loop, so a null text with len <= 0 still gives 1.
    for (int i = 0; i < len; ++i)
        if (!text || hex_digit(text[i]) < 0)
            return 0;
    return 1;
}

int convert_hex_to_bin(const char *src, int src_len, uint8_t *dest)
{
    if (!src || !dest)
        return -1;
    // i + 1 < src_len stops before a lone final character: src_len 5 converts two bytes and
    // ignores the fifth character. A non-hex character ends its pair early, so "1G" stores 1.
    for (int i = 0; i + 1 < src_len; i += 2) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            int d = hex_digit(src[i + k]);
            if (d < 0)
                break;
            value = value * 16 + d;
        }
        dest[i / 2] = static_cast<uint8_t>(value);
    }
    return 0;
}

unsigned long convert(char *text, int base)
{
    unsigned long value = 0;
    if (!text || base < 2 || base > 16)
        return 0;
    // Reading "1F" in base 16 gives 1, then 1 * 16 + 15 = 31, and the text becomes the bytes 1 and
    // 15; "19" in base 8 stops at the 9 and gives 1.
    for (char *p = text; *p; ++p) {
        int d = hex_digit(*p);
        if (d < 0 || d >= base)
            break;
        value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
        *p = static_cast<char>(d);
    }
    return value;
}

extern "C" VEXO_status_t VEXO_convert_mac_addr(const char *mac, char delimiter, char *out, char replacement)
{
    if (!mac || !out)
        return VEXO_STATUS_FAILURE;
    size_t i = 0;
    // The copy keeps the text's length, so out needs strlen(mac) + 1 bytes.
    for (; mac[i]; ++i)
        out[i] = mac[i] == delimiter ? replacement : mac[i];
    out[i] = '\0';
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:source mac = %s\n", __func__, mac);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:destination mac = %s\n", __func__, out);
    return VEXO_STATUS_SUCCESS;
}

uint32_t ULShr(uint32_t value, uint32_t count)
{
    // Stepping one bit at a time keeps a count of 32 or more defined and yields 0, where a single
    // shift by that count is undefined for 32-bit values; the loop also ends once the value is 0.
    for (uint32_t i = 0; i < count && value; ++i)
        value >>= 1;
    return value;
}

uint32_t ULShl(uint32_t value, uint32_t count)
{
    for (uint32_t i = 0; i < count && value; ++i)
        value <<= 1;
    return value;
}

void copy_U8IP(uint8_t *out, const uint8_t *in)
{
    if (out && in)
        std::memcpy(out, in, 16);
}

void copy_U32IP(uint32_t *out, const uint8_t *in)
{
    if (!out || !in)
        return;
    // Each byte becomes one 32-bit word, so out needs 16 words.
    for (int i = 0; i < 16; ++i)
        out[i] = in[i];
}

void StrToU8IPv6(char *text, uint8_t *out)
{
    if (!text || !out)
        return;
    // With the single digit of "0::", only the high half of out[0] is written, as 0; the other
    // bytes of out keep what they held.
    if (text[0] == '\0')
        std::memcpy(text, "0::", 4);
    int n = 0;
    // Colons and lower-case letters are passed over, so the text must be the upper-case full form:
    // in "FE80:0000:...", F and E make out[0] = 0xFE, and 8 and 0 make out[1] = 0x80.
    for (const char *p = text; *p && n < 32; ++p) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            continue;
        if (n % 2 == 0)
            out[n / 2] = static_cast<uint8_t>(d << 4);
        else
            out[n / 2] = static_cast<uint8_t>(out[n / 2] | d);
        ++n;
    }
}

void U8IPv6ToStr(const uint8_t *in, char *out)
{
    if (!out)
        return;
    std::memset(out, 0, VEXO_IPV6_TEXT_SIZE);
    if (!in)
        return;
    // Each group is two bytes, high byte first: 0x20 then 0x01 gives 0x2001.
    unsigned g[8];
    for (int i = 0; i < 8; ++i)
        g[i] = static_cast<unsigned>(in[2 * i]) << 8 | in[2 * i + 1];
    char part[16];
    std::string s;
    std::snprintf(part, sizeof part, "%x", g[0]);
    s = part;
    // run tracks one compressed stretch of zero groups after group 0. It is BEFORE until the first
    // zero group, IN_RUN while zeros go on, and AFTER once a non-zero group ends it; later zero
    // groups are written as ":0". For 2001:db8:0:0:0:0:0:1 this gives "2001", ":db8", one ":" for
    // the first zero, nothing for the next four, then ":1", so "2001:db8::1".
    enum { BEFORE, IN_RUN, AFTER } run = BEFORE;
    for (int i = 1; i < 8; ++i) {
        if (g[i] == 0) {
            if (run == BEFORE) {
                run = IN_RUN;
                s += ":";
            } else if (run == AFTER) {
                s += ":0";
            }
            // A run that reaches the last group needs its second colon here: fe80 followed by
            // seven zero groups gives "fe80::".
            if (run == IN_RUN && i == 7)
                s += ":";
        } else {
            if (run == IN_RUN)
                run = AFTER;
            std::snprintf(part, sizeof part, ":%x", g[i]);
            s += part;
        }
    }
    // The all-zero address builds "0::" and leaves out empty from the memset.
    if (s == "0::")
        return;
    // copy_prefix keeps at most 39 characters and the terminator.
    copy_prefix(out, VEXO_IPV6_TEXT_SIZE, s.c_str());
}

uint32_t validateIPAddress(const char *text, uint8_t *out, uint32_t addrType)
{
    if (!text || !out)
        return 0;
    char buf[16];
    copy_prefix(buf, sizeof buf, text); // at most 15 characters are judged
    uint8_t bytes[4] = {};
    int octets = 0, dots = 0;
    const char *p = buf;
    // First pass: one octet per dot-separated run; a character other than a digit or dot ends the
    // loop, and the second pass rejects it.
    while (*p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '.')
            break;
        const char *q = p;
        while (*q && *q != '.')
            ++q;
        unsigned long value = 0;
        for (const char *d = p; d < q && std::isdigit(static_cast<unsigned char>(*d)); ++d)
            value = value * 10 + static_cast<unsigned long>(*d - '0');
        if (*q == '.') {
            ++dots;
            ++q;
        }
        if (value > 255 || octets == 4)
            return 0;
        bytes[octets++] = static_cast<uint8_t>(value);
        p = q;
    }
    // Four octets need exactly three dots, so 1.2.3 fails here.
    if (octets != 4 || dots != 3)
        return 0;
    // Second pass over the kept text: any other character, a trailing dot or two dots in a row
    // fail, as in 1.2.3.4. and 1..2.3.
    for (const char *c = buf; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.')
            return 0;
        if (*c == '.' && (c[1] == '\0' || c[1] == '.'))
            return 0;
    }
    if (ip_rules_reject(bytes, addrType))
        return 0;
    // out is written only when every check has passed.
    std::memcpy(out, bytes, 4);
    return 1;
}

VEXO_status_t validateIPv6Address(char *text)
{
    // Characters are upper-cased in place before the check, so text is changed even when it is
    // then rejected.
    if (!text || text[0] == '\0')
        return VEXO_STATUS_INVALID_VALUE;
    for (char *c = text; *c; ++c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (!std::isxdigit(static_cast<unsigned char>(*c)) && *c != ':')
            return VEXO_STATUS_INVALID_VALUE;
    }
    std::string work, group;
    bool compressed = false;
    // Each group goes into work padded to four digits with its colon; an empty group marks the one
    // "::", kept as a single extra colon, and a second one fails.
    for (const char *c = text; *c; ++c) {
        if (*c != ':') {
            group += *c;
            continue;
        }
        if (group.empty()) {
            // Start of the text or a second colon: the one "::".
            if (compressed || !append(work, ":"))
                return VEXO_STATUS_INVALID_VALUE;
            compressed = true;
            continue;
        }
        if (group.size() > 4 || !append(work, padded_group(group) + ":"))
            return VEXO_STATUS_INVALID_VALUE;
        group.clear();
    }
    if (group.size() > 4 || !append(work, padded_group(group)))
        return VEXO_STATUS_INVALID_VALUE;
    // Expanding "::": FE80::1 builds "FE80::0001" (10 characters), so (40 - 10) / 5 = 6 groups of
    // ":0000" replace the first colon of the pair, giving
    // "FE80:0000:0000:0000:0000:0000:0000:0001", 39 characters.
    if (work.size() < 39) {
        size_t at = work.find("::");
        if (at != std::string::npos) {
            std::string zeros;
            for (size_t i = 0; i < (40 - work.size()) / 5; ++i)
                zeros += ":0000";
            work = work.substr(0, at) + zeros + work.substr(at + 1);
        }
    }
    // Anything but eight groups ends at a length other than 39.
    if (work.size() != 39)
        return VEXO_STATUS_INVALID_VALUE;
    // 40 bytes include the terminator, which is why text must hold 40 bytes.
    std::memcpy(text, work.c_str(), 40);
    return VEXO_STATUS_SUCCESS;
}

uint32_t validateMACAddress(const char *text, uint8_t *out)
{
    if (!text || !out)
        return 0;
    char buf[18];
    copy_prefix(buf, sizeof buf, text); // at most 17 characters are judged
    uint8_t bytes[6] = {};
    int groups = 0, seps = 0;
    const char *p = buf;
    // The same two-pass scan as the IPv4 check, with hexadecimal groups of at most two digits and
    // '-' or ':' between them; the two separators may be mixed.
    while (*p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p)) && !mac_sep(*p))
            break;
        const char *q = p;
        while (*q && !mac_sep(*q))
            ++q;
        // A third digit fails at once, which also keeps the copy within group's 3 bytes.
        if (q - p > 2)
            return 0;
        char group[3] = {};
        std::memcpy(group, p, static_cast<size_t>(q - p));
        // group is a scratch copy, so convert may overwrite its digits.
        unsigned long value = convert(group, 16);
        if (*q) {
            ++seps;
            ++q;
        }
        if (value > 255 || groups == 6)
            return 0;
        bytes[groups++] = static_cast<uint8_t>(value);
        p = q;
    }
    // 00:1A:2B:3C:4D:5E has six groups and five separators in 17 characters, the most copy_prefix
    // keeps.
    if (groups != 6 || seps != 5)
        return 0;
    for (const char *c = buf; *c; ++c) {
        if (!std::isxdigit(static_cast<unsigned char>(*c)) && !mac_sep(*c))
            return 0;
        if (mac_sep(*c) && (c[1] == '\0' || mac_sep(c[1])))
            return 0;
    }
    std::memcpy(out, bytes, 6);
    return 1;
}

VEXO_status_t validateISCSIName(const char *name, char *out)
{
    // The length is checked before the copy, so a 224-character name passes here and copy_prefix
    // then keeps its first 223 characters.
    bool ok = name && out && name[0] != '\0' && std::strlen(name) <= VEXO_ISCSI_NAME_SIZE;
    if (ok) {
        copy_prefix(out, VEXO_ISCSI_NAME_SIZE, name);
        // Upper-case letters are folded in out; any character but a-z, 0-9, '-', '.' or ':' fails
        // the name after out was partly written.
        for (char *c = out; *c && ok; ++c) {
            if (*c >= 'A' && *c <= 'Z')
                *c = static_cast<char>(*c - 'A' + 'a');
            else if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-' || *c == '.' || *c == ':'))
                ok = false;
        }
    }
    if (!ok) {
        // The reason is recorded through vexo_set_fixed_status, while the return value is the
        // plain failure.
        vexo_set_fixed_status(VEXO_STATUS_INVALID_ISCSI_NAME);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}
