// Bounds of a discovery file taken in by a reader, and the walk that checks
// the markup against them before the XML library parses it: the library
// descends once per nested element, on the stack. Header-only, so the host
// program reads the file with the same bounds as the library.
#ifndef HLVD_FLASH_DISCOVERY_BOUNDS_H
#define HLVD_FLASH_DISCOVERY_BOUNDS_H

#include <cstddef>
#include <cstring>

namespace discovery_bounds {

// Far above anything discovery writes (a device takes about 1.3 KB, 70
// elements and attributes, five levels of nesting) or a host adds to it, far
// below what would exhaust memory or the parser's stack.
const size_t kMaxFileSize = 16u << 20;
const size_t kMaxItems = 1u << 20;
const size_t kMaxDepth = 256;

enum Markup { MARKUP_OK, MARKUP_TOO_DEEP, MARKUP_TOO_MANY };

inline bool xml_space(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Characters the parser takes into an element name or an attribute name.
inline bool element_name_char(char c)
{
    return !xml_space(c) && c != '/' && c != '>' && c != '?' && c != '\0';
}

inline bool attribute_name_char(char c)
{
    return element_name_char(c) && c != '<' && c != '=' && c != '!';
}

inline bool starts(const char *p, const char *end, const char *word)
{
    size_t n = std::strlen(word);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

// The first character after `word` from p on, or null.
inline const char *past(const char *p, const char *end, const char *word)
{
    size_t n = std::strlen(word);
    for (; static_cast<size_t>(end - p) >= n; ++p)
        if (std::memcmp(p, word, n) == 0)
            return p + n;
    return nullptr;
}

// The first character after a document type declaration whose keyword and
// blank end at p, skipped as the parser skips it: to the first '>' outside
// square brackets, the brackets matched by count alone. Null at the end.
inline const char *past_doctype(const char *p, const char *end)
{
    for (; p < end && *p != '>'; ++p) {
        if (*p != '[')
            continue;
        size_t open = 1;
        while (open > 0) {
            if (++p == end)
                return nullptr;
            if (*p == '[')
                ++open;
            else if (*p == ']')
                --open;
        }
    }
    return p < end ? p + 1 : nullptr;
}

// Walks the markup of `size` bytes (with no NUL among them) the way the
// parser will, in one pass, and answers whether it nests deeper than
// kMaxDepth or holds more than kMaxItems elements and attributes. Where the
// parser will stop with its own error, the walk stops too, answering
// MARKUP_OK, and leaves that error to the parser.
inline Markup check_markup(const char *p, size_t size)
{
    const char *end = p + size;
    size_t depth = 0, items = 0;
    while (p && p < end) {
        if (*p != '<') {
            ++p; // character data
            continue;
        }
        if (starts(p, end, "<!--")) {
            p = past(p + 4, end, "-->");
        } else if (starts(p, end, "<![CDATA[")) {
            p = past(p + 9, end, "]]>");
        } else if (starts(p, end, "<!DOCTYPE") && end - p > 9 && xml_space(p[9])) {
            p = past_doctype(p + 10, end);
        } else if (starts(p, end, "<!")) {
            p = past(p + 2, end, ">");
        } else if (starts(p, end, "<?")) {
            p = past(p + 2, end, "?>");
        } else if (starts(p, end, "</")) {
            if (depth == 0)
                return MARKUP_OK;
            --depth;
            p = past(p + 2, end, ">");
        } else {
            const char *name = ++p;
            while (p < end && element_name_char(*p))
                ++p;
            if (p == name)
                return MARKUP_OK;
            if (++depth > kMaxDepth)
                return MARKUP_TOO_DEEP;
            if (++items > kMaxItems)
                return MARKUP_TOO_MANY;
            while (p < end && xml_space(*p))
                ++p;
            while (p < end && attribute_name_char(*p)) {
                while (p < end && attribute_name_char(*p))
                    ++p;
                while (p < end && xml_space(*p))
                    ++p;
                if (p == end || *p != '=')
                    return MARKUP_OK;
                ++p;
                while (p < end && xml_space(*p))
                    ++p;
                if (p == end || (*p != '"' && *p != '\''))
                    return MARKUP_OK;
                p = static_cast<const char *>(std::memchr(p + 1, *p, static_cast<size_t>(end - p - 1)));
                if (!p)
                    return MARKUP_OK;
                ++p;
                if (++items > kMaxItems)
                    return MARKUP_TOO_MANY;
                while (p < end && xml_space(*p))
                    ++p;
            }
            if (p < end && *p == '>') {
                ++p;
            } else if (end - p >= 2 && p[0] == '/' && p[1] == '>') {
                --depth;
                p += 2;
            } else {
                return MARKUP_OK;
            }
        }
    }
    return MARKUP_OK;
}

} // namespace discovery_bounds

#endif
