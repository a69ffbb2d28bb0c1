// Byte access to command buffers (little-endian; big-endian words for the FC
// images and SCSI data), and numbers of the machine description, shared by
// the simulated models.
#ifndef HLVD_SIM_WIRE_H
#define HLVD_SIM_WIRE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hlvdsim
{

inline uint16_t get16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t get32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Writes into an answer, growing it when the field lies past its end.
inline void put8(std::vector<uint8_t> &b, size_t at, uint8_t v)
{
    if (b.size() < at + 1)
        b.resize(at + 1);
    b[at] = v;
}

inline void put16(std::vector<uint8_t> &b, size_t at, uint16_t v)
{
    put8(b, at + 1, static_cast<uint8_t>(v >> 8));
    b[at] = static_cast<uint8_t>(v);
}

inline void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
    put16(b, at, static_cast<uint16_t>(v));
}

inline void put64(std::vector<uint8_t> &b, size_t at, uint64_t v)
{
    put32(b, at, static_cast<uint32_t>(v));
    put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// Writes into a buffer that already holds the field.
inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(uint8_t *p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

inline uint32_t get32be(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline void put32be(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    put8(b, at + 3, static_cast<uint8_t>(v));
    for (size_t i = 0; i < 3; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A number of the description, written as a number, a boolean or a text.
inline long desc_number(const nlohmann::json &j, const char *key, long dflt)
{
    if (!j.is_object() || !j.contains(key))
        return dflt;
    const nlohmann::json &v = j.at(key);
    if (v.is_string())
        return std::strtol(v.get<std::string>().c_str(), nullptr, 0);
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_number())
        return v.get<long>();
    return dflt;
}

// A whole number of the description, written as a number or a text; `dflt`
// for anything else.
inline long desc_integer(const nlohmann::json &j, const char *key, long dflt)
{
    if (!j.is_object() || !j.contains(key))
        return dflt;
    const nlohmann::json &v = j.at(key);
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<long>();
    if (v.is_string())
        return std::strtol(v.get<std::string>().c_str(), nullptr, 0);
    return dflt;
}

// A 32-bit word of the description, written as a number or a text: a long
// of the 32-bit build does not hold 0xFFFFFFFF.
inline uint32_t word_value(const nlohmann::json &v, uint32_t dflt)
{
    if (v.is_string())
        return static_cast<uint32_t>(std::strtoull(v.get<std::string>().c_str(), nullptr, 0));
    if (v.is_number())
        return static_cast<uint32_t>(v.get<int64_t>());
    return dflt;
}

inline uint32_t desc_word(const nlohmann::json &j, const char *key, uint32_t dflt)
{
    return j.is_object() && j.contains(key) ? word_value(j.at(key), dflt) : dflt;
}

// A 64-bit number of the description (counters, masks), written as a number
// or a text.
inline uint64_t desc_u64(const nlohmann::json &j, const char *key, uint64_t dflt)
{
    if (!j.is_object() || !j.contains(key))
        return dflt;
    const nlohmann::json &v = j.at(key);
    if (v.is_string())
        return std::strtoull(v.get<std::string>().c_str(), nullptr, 0);
    if (v.is_number())
        return v.get<uint64_t>();
    return dflt;
}

} // namespace hlvdsim

#endif
