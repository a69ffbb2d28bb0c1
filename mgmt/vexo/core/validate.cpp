/*
 * Checks the text of a property value or action parameter against its datatype and bounds, and
 * turns a refusal into the stored last status. vexo_validate dispatches by datatype to the
 * string-length, integer, IP, subnet-mask and list checks, and the IP check passes texts with
 * colons to the IPv6 check, which rewrites the caller's buffer into the full eight-group form.
 * vexo_integer_value is the integer check's parser. vexo_decimal_value and the two number readers
 * reuse it to catch texts whose base-detected and decimal readings differ, then store the refusal
 * through vexo_store_refusal.
 */
#include "mgmt/vexo/core/validate.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/vexo/core/hm_types.h"

namespace {

const size_t kIpv4MaxLen = 15;
const int kIpv6Groups = 8;
// Eight groups of four digits plus seven colons, 8*4 + 7 = 39: the length every accepted IPv6 text
// is rewritten to.
const size_t kIpv6TextLen = 39;

// Reads a decimal number as the standard ASCII-to-integer conversion does
// (white space, sign, digits; no digits gives 0), saturating instead of
// overflowing.
long read_decimal(const char *s)
{
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*s))) {
        // Once v reaches 100000, further digits are consumed but not added, so the result stays
        // below 1000000 and cannot overflow. For "1234567", v stops at 123456, which is still far
        // above any accepted 255.
        if (v < 100000)
            v = v * 10 + (*s - '0');
        ++s;
    }
    return negative ? -v : v;
}

// Whether the integer check, whatever the range, takes `value` for a number.
// One it does not (an optional parameter not given, or a text a caller
// handed past the check) is the handler's own checks' to judge.
bool check_accepts(const char *value)
{
    // A null out drops the number and only the status counts, so a text failing on emptiness,
    // syntax or the int32 range is not taken.
    return vexo_integer_value(value, nullptr) == VEXO_STATUS_SUCCESS;
}

// Appends one IPv6 group of `n` (0 to 4) digits, right-aligned in four with
// '0', after a ':' unless it is the first; the new length of `out`.
size_t put_group(char *out, size_t pos, const char *digits, size_t n)
{
    if (pos > 0)
        out[pos++] = ':';
    // Pads to four digits: "AB" becomes "00AB" and an empty piece becomes "0000". With pos > 0 the
    // output is ":00AB", five characters.
    for (size_t z = n; z < 4; ++z)
        out[pos++] = '0';
    std::memcpy(out + pos, digits, n);
    return pos + n;
}

} // namespace

VEXO_status_t vexo_validate_val_string(const char *value, int min, int max)
{
    if (!value)
        return VEXO_STATUS_INVALID_VALUE;
    long len = static_cast<long>(std::strlen(value));
    if (len < min || len > max)
        return VEXO_STATUS_INVALID_SIZE;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t vexo_integer_value(const char *value, int32_t *out)
{
    if (!value || value[0] == '\0')
        return VEXO_STATUS_INVALID_VALUE;
    errno = 0;
    char *end = nullptr;
    // Base 0 lets strtoll pick the base from the prefix and skip leading white space. Trailing
    // characters, including trailing white space, are refused next, so "12 " fails while " 12"
    // reads 12.
    long long v = std::strtoll(value, &end, 0);
    if (end == value || *end != '\0')
        return VEXO_STATUS_INVALID_VALUE;
    // errno is cleared first because strtoll only ever sets it. ERANGE marks a value beyond long
    // long, and the explicit bounds narrow the range to int32.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return VEXO_STATUS_VALUE_OUT_OF_RANGE;
    if (out)
        *out = static_cast<int32_t>(v);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t vexo_decimal_value(const char *value, int32_t *out)
{
    int32_t checked = 0;
    VEXO_status_t r = vexo_integer_value(value, &checked);
    if (r != VEXO_STATUS_SUCCESS)
        return r;
    errno = 0;
    char *end = nullptr;
    // The first pass proved the text is one in-range number. Read again in base 10, "0x10" stops
    // at 'x' and fails the end test, and "010" reads 10 against the checked 8 and fails the
    // comparison.
    long long decimal = std::strtoll(value, &end, 10);
    // Read as two numbers, the text is no one number, in range or not.
    if (end == value || *end != '\0' || errno == ERANGE || decimal != checked)
        return VEXO_STATUS_INVALID_VALUE;
    if (out)
        *out = checked;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t vexo_param_number(node *action_node, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], int index,
                                int32_t *out)
{
    // A missing table or an index outside the table fails without storing any status.
    if (!params || index < 0 || index >= VEXO_MAX_PARAMS)
        return VEXO_STATUS_FAILURE;
    const char *value = params[index];
    if (!check_accepts(value))
        return VEXO_STATUS_SUCCESS;
    VEXO_status_t r = vexo_decimal_value(value, out);
    if (r == VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_SUCCESS;
    // check_accepts already held, so vexo_decimal_value can fail here only on the base mismatch,
    // and r is the invalid-value status.
    vexo_store_param_refusal(action_node, index, r);
    return VEXO_STATUS_FAILURE;
}

void vexo_store_param_refusal(node *action_node, int index, VEXO_status_t r)
{
    // Stored as the parameter check stores its own refusal of the parameter.
    const action *a = action_node && action_node->node_type == VEXO_NODE_ACTION ? action_node->u.act : nullptr;
    // A name and range are used only when the node is itself an action, not a link, and the index
    // lies within its declared parameters. Otherwise the refusal is stored nameless with the range
    // 0 to 0.
    if (a && index >= 0 && index < a->p.param_count) {
        const VEXO_param &p = a->p.params[index];
        vexo_store_refusal(r, p.param_name, p.minval, p.maxval);
    } else {
        vexo_store_refusal(r, nullptr, 0, 0);
    }
}

VEXO_status_t vexo_property_number(node *property_node, const char *value, int32_t *out)
{
    if (!value)
        return VEXO_STATUS_FAILURE;
    if (!check_accepts(value))
        return VEXO_STATUS_SUCCESS;
    VEXO_status_t r = vexo_decimal_value(value, out);
    if (r == VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_SUCCESS;
    // Stored as the write's check stores its own refusal of a value.
    const property *p =
        property_node && property_node->node_type == VEXO_NODE_PROPERTY ? property_node->u.prop : nullptr;
    if (p)
        vexo_store_refusal(r, nullptr, static_cast<int32_t>(p->minval), static_cast<int32_t>(p->maxval));
    else
        vexo_store_refusal(r, nullptr, 0, 0);
    return VEXO_STATUS_FAILURE;
}

void vexo_store_refusal(VEXO_status_t r, const char *name, int minval, int maxval)
{
    // Room for the name, the two characters ": " and the terminator. The name is cut to
    // VEXO_MAX_NAME_SIZE - 1 characters, so all three always fit.
    char prefix[VEXO_MAX_NAME_SIZE + 2] = "";
    if (name)
        std::snprintf(prefix, sizeof prefix, "%.*s: ", VEXO_MAX_NAME_SIZE - 1, name);
    char text[VEXO_LAST_STATUS_SIZE];
    switch (r) {
    case VEXO_STATUS_MISSING_MANDATORY_PARAM:
        std::snprintf(text, sizeof text, "%sParameter missing.", prefix);
        break;
    case VEXO_STATUS_INVALID_VALUE:
        std::snprintf(text, sizeof text, "%sInvalid value.", prefix);
        break;
    case VEXO_STATUS_INVALID_SIZE:
        std::snprintf(text, sizeof text, "%sNumber of characters should be from %d to %d.", prefix, minval, maxval);
        break;
    case VEXO_STATUS_VALUE_OUT_OF_RANGE:
        std::snprintf(text, sizeof text, "%sValue out of range. Valid range is from %d to %d.", prefix, minval,
                      maxval);
        break;
    default:
        // Any other status gets the general message from vexo_status_message after the same
        // prefix. snprintf cuts every text to the buffer.
        std::snprintf(text, sizeof text, "%s%s", prefix, vexo_status_message(r));
        break;
    }
    vexo_set_last_status(r, text);
}

VEXO_status_t vexo_validate_val_integer(const char *value, int min, int max)
{
    int32_t v = 0;
    VEXO_status_t r = vexo_integer_value(value, &v);
    if (r != VEXO_STATUS_SUCCESS)
        return r;
    // The bounds are inclusive and apply to the number after base detection, so "0x10" is checked
    // as 16.
    if (v < min || v > max)
        return VEXO_STATUS_VALUE_OUT_OF_RANGE;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t vexo_validate_ipv6(char *value)
{
    if (!value || value[0] == '\0')
        return VEXO_STATUS_INVALID_VALUE;

    // Pieces between the colons: start and length of each.
    size_t starts[VEXO_VALUE_SIZE];
    size_t lens[VEXO_VALUE_SIZE];
    size_t count = 0;
    size_t start = 0;
    size_t i = 0;
    for (;; ++i) {
        char c = value[i];
        // Lower-case letters are upper-cased in the caller's buffer as the scan goes, so the
        // rewritten text uses upper-case hex digits.
        if (c >= 'a' && c <= 'z')
            value[i] = c = static_cast<char>(c - 'a' + 'A');
        if (c != '\0' && c != ':' && !std::isxdigit(static_cast<unsigned char>(c)))
            return VEXO_STATUS_INVALID_VALUE;
        if (c == ':' || c == '\0') {
            // A colon or the terminator closes each piece. A piece longer than four digits, or
            // more pieces than the tables hold, is refused.
            if (count >= VEXO_VALUE_SIZE || i - start > 4)
                return VEXO_STATUS_INVALID_VALUE;
            starts[count] = start;
            lens[count] = i - start;
            ++count;
            start = i + 1;
        }
        if (c == '\0')
            break;
    }
    // The terminator always closes at least one piece, so lens[0] is set. A leading colon, as in
    // "::1", is refused here.
    if (lens[0] == 0)
        return VEXO_STATUS_INVALID_VALUE; // cannot open with the compression

    // An empty piece between two colons marks the compression; an empty last
    // piece stands for the group 0000.
    int marker = -1;
    // Only pieces strictly between the first and the last are scanned, so an empty last piece is
    // not a marker. In "1::" the pieces are "1", "" and "", and the middle one is the marker.
    for (size_t k = 1; k + 1 < count; ++k) {
        if (lens[k] != 0)
            continue;
        if (marker >= 0)
            return VEXO_STATUS_INVALID_VALUE;
        marker = static_cast<int>(k);
    }
    size_t others = marker >= 0 ? count - 1 : count;
    // Without compression the text needs exactly eight pieces. With it, at most seven pieces may
    // be written, so the marker stands for at least one group. For "FE80::1", count is 3 and
    // others is 2.
    if (marker < 0 ? others != kIpv6Groups : others > kIpv6Groups - 1)
        return VEXO_STATUS_INVALID_VALUE;

    char out[kIpv6TextLen + 1];
    size_t pos = 0;
    for (size_t k = 0; k < count; ++k) {
        // The marker piece emits 8 - others groups with no digits, each padded to 0000, and every
        // other piece emits one group. "FE80::1" becomes
        // "FE80:0000:0000:0000:0000:0000:0000:0001".
        size_t groups = static_cast<int>(k) == marker ? kIpv6Groups - others : 1;
        for (size_t g = 0; g < groups; ++g)
            pos = put_group(out, pos, value + starts[k], static_cast<int>(k) == marker ? 0 : lens[k]);
    }
    out[pos] = '\0';
    // The 39 characters and the terminator go back over the input, so the buffer needs 40 bytes
    // even for a short text such as "1::".
    std::memcpy(value, out, pos + 1);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t vexo_validate_ip(char *value)
{
    if (!value)
        return VEXO_STATUS_INVALID_VALUE;
    size_t len = std::strlen(value);
    // A text with a colon goes to the IPv6 check only when it is longer than two characters. "::"
    // falls through to the IPv4 reader and fails there.
    if (std::strchr(value, ':') && len > 2)
        return vexo_validate_ipv6(value);
    uint8_t part[4];
    if (!vexo_ipv4_value(value, part))
        return VEXO_STATUS_INVALID_VALUE;
    // After parsing, the all-zero address is refused, and so is any address whose first number is
    // 127 or 255.
    if ((part[0] == 0 && part[1] == 0 && part[2] == 0 && part[3] == 0) || part[0] == 127 || part[0] == 255)
        return VEXO_STATUS_INVALID_VALUE;
    return VEXO_STATUS_SUCCESS;
}

bool vexo_ipv4_value(const char *value, uint8_t out[4])
{
    if (!value || std::strlen(value) > kIpv4MaxLen)
        return false;
    const char *p = value;
    for (int k = 0; k < 4; ++k) {
        char *end = nullptr;
        // Where strtol stops must be a '.' after each of the first three numbers and the
        // terminator after the fourth, so "1.2.3.4.5" fails on the last.
        long part = std::strtol(p, &end, 10);
        if (part < 0 || part > 255)
            return false;
        if (k < 3) {
            if (*end != '.')
                return false;
            p = end + 1;
        } else if (*end != '\0') {
            return false;
        }
        out[k] = static_cast<uint8_t>(part);
    }
    return true;
}

VEXO_status_t vexo_validate_subnetmask(const char *value)
{
    if (!value || std::strlen(value) > kIpv4MaxLen)
        return VEXO_STATUS_INVALID_VALUE;
    long part[4];
    int count = 0;
    const char *p = value;
    for (;;) {
        if (count == 4)
            return VEXO_STATUS_INVALID_VALUE;
        long v = read_decimal(p);
        if (v < 0 || v > 255)
            return VEXO_STATUS_INVALID_VALUE;
        part[count++] = v;
        // The next piece starts after the next dot, wherever read_decimal stopped. A fifth piece
        // is caught at the top of the loop.
        const char *dot = std::strchr(p, '.');
        if (!dot)
            break;
        p = dot + 1;
    }
    if (count != 4)
        return VEXO_STATUS_INVALID_VALUE;
    uint32_t mask = static_cast<uint32_t>(part[0]) << 24 | static_cast<uint32_t>(part[1]) << 16 |
                    static_cast<uint32_t>(part[2]) << 8 | static_cast<uint32_t>(part[3]);
    if (mask == 0)
        return VEXO_STATUS_INVALID_VALUE;
    uint32_t inv = ~mask; // ones below the mask's last one bit, and nothing else
    if ((inv & (inv + 1u)) != 0)
        return VEXO_STATUS_INVALID_VALUE;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t vexo_validate_list(const char *value, const char *list)
{
    if (!value || !list)
        return VEXO_STATUS_INVALID_VALUE;
    size_t vlen = std::strlen(value);
    const char *entry = list;
    for (;;) {
        // A match needs the entry's length to equal the value's and the two to compare equal
        // ignoring case. So "manual" matches "Auto,Manual", but "Man" does not.
        size_t n = std::strcspn(entry, ",");
        if (n == vlen && strncasecmp(entry, value, n) == 0)
            return VEXO_STATUS_SUCCESS;
        if (entry[n] == '\0')
            return VEXO_STATUS_INVALID_VALUE;
        entry += n + 1;
    }
}

VEXO_status_t vexo_validate(char *value, const char *list, int datatype, int minval, int maxval)
{
    // Only the low byte of datatype, read as a signed char, selects the check. An unknown type
    // passes unchecked.
    switch (static_cast<signed char>(datatype)) {
    case VEXO_TYPE_STRING:
        return vexo_validate_val_string(value, minval, maxval);
    case VEXO_TYPE_INTEGER:
        return vexo_validate_val_integer(value, minval, maxval);
    case VEXO_TYPE_IP:
        return vexo_validate_ip(value);
    case VEXO_TYPE_SUBNETMASK:
        return vexo_validate_subnetmask(value);
    case VEXO_TYPE_LIST:
        return vexo_validate_list(value, list);
    default:
        return VEXO_STATUS_SUCCESS;
    }
}
