// PCI addresses as an operator types them for hlvdhost: hexadecimal, as
// lspci, hlvdsim and the discovery file print them. A field alone may carry
// 0x; a whole address is SSSS:BB:DD.F, or BB:DD.F on segment 0, as lspci
// prints it with and without -D. Header-only, so the tests read addresses
// through the host program's own parser.
#ifndef HLVD_TOOLS_PCI_ADDRESS_H
#define HLVD_TOOLS_PCI_ADDRESS_H

namespace pci_address {

enum Field { SEG, BUS, DEV, FN, FIELDS };

const char *const kName[FIELDS] = {"SEG", "BUS", "DEV", "FN"};
const char *const kRange[FIELDS] = {"0-ffff", "0-ff", "0-1f", "0-7"};
const unsigned kMax[FIELDS] = {0xffff, 0xff, 0x1f, 0x7};

enum Result { OK, MALFORMED, OUT_OF_RANGE };

inline int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One or more hex digits from `s` up to `stop` (or the end of the text);
// `s` is left on the first character that is not one. Leading zeros are
// zeros, not an octal mark. Past the field's bound the value stops growing,
// so a long text cannot wrap round into range.
inline Result read_digits(const char *&s, char stop, Field f, unsigned &out)
{
    const char *start = s;
    unsigned v = 0;
    for (; *s && *s != stop; ++s) {
        int d = hex_digit(*s);
        if (d < 0)
            return MALFORMED;
        if (v <= kMax[f])
            v = v * 16 + static_cast<unsigned>(d);
    }
    if (s == start)
        return MALFORMED;
    if (v > kMax[f])
        return OUT_OF_RANGE;
    out = v;
    return OK;
}

// One field given alone, with or without 0x or 0X.
inline Result read_field(const char *s, Field f, int &out)
{
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s += 2;
    unsigned v = 0;
    Result r = read_digits(s, '\0', f, v);
    if (r == OK)
        out = static_cast<int>(v);
    return r;
}

// A whole address into out[SEG..FN]. On OUT_OF_RANGE `bad` names the field.
inline Result read_address(const char *s, int (&out)[FIELDS], Field &bad)
{
    int colons = 0;
    for (const char *p = s; *p; ++p)
        colons += *p == ':';
    if (colons != 1 && colons != 2)
        return MALFORMED;
    const char stops[FIELDS] = {':', ':', '.', '\0'};
    unsigned v[FIELDS] = {0, 0, 0, 0};
    Result result = OK;
    Field first_bad = SEG;
    // The whole text is read before a field is called out of range, so that
    // a text that is no address is refused as such.
    for (int i = colons == 2 ? SEG : BUS; i < FIELDS; ++i) {
        Field f = static_cast<Field>(i);
        Result r = read_digits(s, stops[i], f, v[i]);
        if (r == MALFORMED || *s != stops[i])
            return MALFORMED;
        if (r == OUT_OF_RANGE && result == OK) {
            result = OUT_OF_RANGE;
            first_bad = f;
        }
        if (*s)
            ++s;
    }
    if (result == OUT_OF_RANGE)
        bad = first_bad;
    else
        for (int i = 0; i < FIELDS; ++i)
            out[i] = static_cast<int>(v[i]);
    return result;
}

} // namespace pci_address

#endif
