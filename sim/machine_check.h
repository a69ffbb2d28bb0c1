// The checks a machine description passes before a host is made from it:
// the shape and types of every field the machine reader takes, values a
// real machine can have, and the identities the simulator finds functions
// by given once only.
#ifndef HLVD_SIM_MACHINE_CHECK_H
#define HLVD_SIM_MACHINE_CHECK_H

#include <string>

#include <nlohmann/json.hpp>

namespace hlvdsim {

// True when `doc` describes a machine the simulator can model. Otherwise
// false with `err` naming the first fault by its place in the document,
// e.g. "adapters[2].functions[0].bus: 300 is not a PCI bus number (0-255)".
// Never throws.
bool check_machine(const nlohmann::json &doc, std::string *err);

} // namespace hlvdsim

#endif
