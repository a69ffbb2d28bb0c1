// Machine descriptions as `hlvdsim create` checks them (`check_machine`)
// before it writes a host. Input: the description's JSON text.
//
// Oracles: the check answers and never throws; a refusal says why; what it
// accepts the machine reader takes, with every function at a PCI address a
// real bus has and no address given twice.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "sim/machine.h"
#include "sim/machine_check.h"

namespace
{

[[noreturn]] void fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Read as `hlvdsim create` reads a description: nesting beyond the
    // bound is refused before the JSON library descends into it.
    hlvdsim::json doc;
    std::string err;
    if (!hlvdsim::parse_json_text(std::string(reinterpret_cast<const char *>(data), size), doc, &err)) {
        if (err.empty())
            fail("refused without a reason", "");
        return 0;
    }
    if (!hlvdsim::check_machine(doc, &err)) {
        if (err.empty())
            fail("refused without a reason", doc.dump(-1, ' ', false, hlvdsim::json::error_handler_t::replace));
        return 0;
    }
    hlvdsim::Machine m;
    if (!hlvdsim::parse_machine(doc, m, &err))
        fail("accepted but unreadable", err);
    std::set<std::string> seen;
    for (const hlvdsim::Adapter &a : m.adapters)
        for (const hlvdsim::Function &f : a.functions) {
            std::string pci = hlvdsim::pci_name(f);
            bool ari = f.device == 0 && f.function <= 0xFF;
            if (f.segment > 0xFFFF || f.bus > 0xFF || f.device > 31 || (f.function > 7 && !ari))
                fail("accepted an address no bus has", pci);
            if (!seen.insert(pci).second)
                fail("accepted an address twice", pci);
        }
    return 0;
}
