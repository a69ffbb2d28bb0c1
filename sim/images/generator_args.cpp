/*
 * Shared command-line helpers for the image generators: an error setter, a bounded unsigned-number
 * parser, a lookup from fault name to bit, and a reader for generators whose options are a version
 * text, an output path, a size, faults and one switch. versioned_file_args walks the arguments
 * once and takes each option's value from the next argument. It checks the two required options
 * only after the whole list is read.
 */
#include "sim/images/generator_args.h"

#include <cerrno>
#include <cstdlib>

namespace hlvdsim
{

bool generator_fail(std::string *err, const std::string &why)
{
    if (err)
        *err = why;
    return false;
}

bool parse_generator_number(const std::string &text, uint64_t max, uint64_t &value)
{
    // strtoull would skip leading blanks and take a sign, turning "-1" into a huge value, so a
    // text starting with one of these is refused before it runs.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    // errno is cleared so that an ERANGE seen afterwards comes from this call, such as a number
    // past 64 bits.
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // The end must be the terminator, so trailing text like "12k" fails; "0x100" with max 0xFF
    // parses to 256 and is refused.
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    value = v;
    return true;
}

bool versioned_file_args(const std::vector<std::string> &args, const char *flag_name, bool &flag,
                         std::string &version, uint32_t &size, unsigned &faults,
                         bool (*fault_bit)(const std::string &, unsigned &), std::string &output, std::string *err)
{
    output.clear();
    bool version_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &opt = args[i];
        // The switch is the only option without a value; every other option consumes the next
        // argument, so an option in last place fails.
        if (opt == flag_name) {
            flag = true;
            continue;
        }
        if (i + 1 >= args.size())
            return generator_fail(err, "missing value for " + opt);
        const std::string &value = args[++i];
        if (opt == "--version") {
            version = value;
            version_given = true;
        } else if (opt == "-o" || opt == "--output") {
            output = value;
        } else if (opt == "--size") {
            uint64_t v = 0;
            if (!parse_generator_number(value, 0xFFFFFFFFu, v))
                return generator_fail(err, "bad size: " + value);
            size = static_cast<uint32_t>(v);
        } else if (opt == "--fault") {
            unsigned bit = 0;
            if (!fault_bit(value, bit))
                return generator_fail(err, "unknown fault: " + value);
            faults |= bit;
        } else {
            return generator_fail(err, "unknown option: " + opt);
        }
    }
    // The checks come after the loop, so options may appear in any order.
    if (!version_given)
        return generator_fail(err, "--version is required");
    if (output.empty())
        return generator_fail(err, "-o FILE is required");
    return true;
}

bool generator_fault_bit(const GeneratorFault *faults, size_t count, const std::string &name, unsigned &bit)
{
    for (size_t i = 0; i < count; ++i) {
        if (name == faults[i].name) {
            bit = faults[i].bit;
            return true;
        }
    }
    return false;
}

} // namespace hlvdsim
