/*
 * Builds raw flash images in memory and on disk, and turns "make-raw" arguments into a RawRecipe.
 * raw_recipe_from_args checks the options, then build_raw lays the nine header words over a
 * pattern that depends on position, and write_raw saves the result. The size-parity rule is
 * checked in both the parser and build_raw, so either entry point rejects a mismatch.
 */
#include "sim/images/raw_generator.h"

#include "sim/images/generator_args.h"
#include "sim/machine.h"

namespace hlvdsim
{

// Example: at = 36 gives 36 * 31 + 0 = 1116, kept as its low byte 92 (0x5C); from offset 512 on,
// at >> 9 adds a slowly growing shift.
uint8_t raw_body_byte(uint32_t at)
{
    // Varies from byte to byte and word to word, and is rarely 0xFF, so a
    // word left erased or misplaced shows.
    return static_cast<uint8_t>(at * 31 + (at >> 9));
}

bool build_raw(const RawRecipe &recipe, std::vector<uint8_t> &out, std::string *err)
{
    if (recipe.size < kRawHeaderSize || recipe.size > kRawMaxSize)
        return generator_fail(err, "size must be from 36 to " + std::to_string(kRawMaxSize));
    bool odd = (recipe.faults & RAW_FAULT_ODD) != 0;
    // Size parity must agree with the odd fault: size 37 fails without RAW_FAULT_ODD, and size 36
    // fails with it.
    if ((recipe.size % 2 == 1) != odd)
        return generator_fail(err, odd ? "the odd fault needs an odd size" : "size must be even");
    std::vector<uint8_t> b(recipe.size);
    for (uint32_t i = kRawHeaderSize; i < recipe.size; ++i)
        b[i] = raw_body_byte(i);
    // Words 0 to 7 hold kRawVector and word 8 holds 0, each written low byte first, so kRawVector
    // lands as F8 F3 9F E5; the faults alter word 3 (bytes 12 to 15) or word 8 (bytes 32 to 35).
    for (uint32_t w = 0; w < 9; ++w) {
        uint32_t v = w < 8 ? kRawVector : 0;
        if (w == 3 && (recipe.faults & RAW_FAULT_BAD_VECTOR))
            v ^= 1;
        if (w == 8 && (recipe.faults & RAW_FAULT_BAD_NINTH))
            v = 1;
        for (uint32_t k = 0; k < 4; ++k)
            b[4 * w + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    // The caller's vector changes only on success; after any error it is left as it was.
    out.swap(b);
    return true;
}

bool write_raw(const RawRecipe &recipe, const std::string &path, std::string *err)
{
    std::vector<uint8_t> bytes;
    if (!build_raw(recipe, bytes, err))
        return false;
    return write_file_atomic(path, std::string(bytes.begin(), bytes.end()), err);
}

bool raw_fault_from_name(const std::string &name, unsigned &fault)
{
    static const GeneratorFault kFaults[] = {
        {"bad-vector", RAW_FAULT_BAD_VECTOR},
        {"bad-ninth", RAW_FAULT_BAD_NINTH},
        {"odd", RAW_FAULT_ODD},
    };
    return generator_fault_bit(kFaults, sizeof kFaults / sizeof kFaults[0], name, fault);
}

bool raw_recipe_from_args(const std::vector<std::string> &args, RawRecipe &recipe, std::string &output,
                          std::string *err)
{
    // The recipe is reset so nothing from the caller's earlier recipe carries over; the default
    // size never survives, because --size is required.
    recipe = RawRecipe();
    output.clear();
    bool sized = false;
    // Every option takes a value, so a trailing option without one fails; repeated --fault bits
    // accumulate, while a repeated --size or -o replaces the earlier one.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &opt = args[i];
        if (i + 1 >= args.size())
            return generator_fail(err, "missing value for " + opt);
        const std::string &value = args[++i];
        uint64_t v = 0;
        if (opt == "-o" || opt == "--output") {
            output = value;
        } else if (opt == "--fault") {
            unsigned bit = 0;
            if (!raw_fault_from_name(value, bit))
                return generator_fail(err, "unknown fault: " + value);
            recipe.faults |= bit;
        } else if (opt == "--size") {
            if (!parse_generator_number(value, kRawMaxSize, v) || v < kRawHeaderSize)
                return generator_fail(err, "bad --size: " + value);
            recipe.size = static_cast<uint32_t>(v);
            sized = true;
        } else {
            return generator_fail(err, "unknown option: " + opt);
        }
    }
    if (!sized)
        return generator_fail(err, "--size N is required");
    if (output.empty())
        return generator_fail(err, "-o FILE is required");
    // The same parity rule as in build_raw, checked here so the message names the --size option.
    if ((recipe.size % 2 == 1) != ((recipe.faults & RAW_FAULT_ODD) != 0))
        return generator_fail(err, (recipe.faults & RAW_FAULT_ODD) ? "the odd fault needs an odd --size"
                                                                    : "--size must be even");
    return true;
}

} // namespace hlvdsim
