// Pieces shared by the image generators' command-line readers (hlvdsim
// make-ufi, make-obj, make-grp, make-prg).
#ifndef HLVD_SIM_IMAGES_GENERATOR_ARGS_H
#define HLVD_SIM_IMAGES_GENERATOR_ARGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hlvdsim
{

// Sets *err (when given) to why; answers false.
bool generator_fail(std::string *err, const std::string &why);

// A whole unsigned number (decimal, 0x hexadecimal or 0 octal) of at most
// max, with no sign or blank before it.
bool parse_generator_number(const std::string &text, uint64_t max, uint64_t &value);

// One --fault name and the fault bit it stands for.
struct GeneratorFault {
    const char *name;
    unsigned bit;
};

// The bit of `name` among `count` faults; false when none has that name.
bool generator_fault_bit(const GeneratorFault *faults, size_t count, const std::string &name, unsigned &bit);

// The options of a generator of a file with a version text: --version V and
// -o FILE (both required), --size N (32 bits), --fault NAME (its bit from
// `fault_bit`) and the switch `flag_name`, which sets `flag`.
bool versioned_file_args(const std::vector<std::string> &args, const char *flag_name, bool &flag,
                         std::string &version, uint32_t &size, unsigned &faults,
                         bool (*fault_bit)(const std::string &, unsigned &), std::string &output, std::string *err);

} // namespace hlvdsim

#endif
