// The product's process-wide switches and levels that tests set, kept across
// the tests of every program that links the product's objects. The rest of
// the product's globals are working state that each call sets before use.
#include "support/process_state.h"

#include "adapters/adapter_table.h"
#include "flash/adapter_list.h"
#include "flash/engine_log.h"
#include "hba/direct_flash.h"
#include "hba/mbox_transport.h"
#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm_builder.h"

namespace {

template <typename T> void keep(T &global)
{
    hlvdtest::keep_across_tests(&global, sizeof global);
}

struct ProductState {
    ProductState()
    {
        // The adapter table's switches: converged enumeration (once off, off for
        // the process), model names from VPD, byte order of the PCI ids, and the
        // wait for another process's turn.
        keep(gVEXOSupport);
        keep(gUseVPD_ModelName);
        keep(main_HostEndian);
        keep(gAdapterTurnWaitMs);
        // The management library's debug level and subsystem mask, and the tag
        // list a test hands to its builders.
        keep(vexo_debug_level);
        keep(vexo_debug_subsystem);
        keep(vexo_internal_new_tags);
        keep(new_tag_index);
        // The back end's virtual-machine switch.
        keep(vm_flag);
        // The FC engine: its log options and program directory (the log is
        // written when a file of its name is there), the adapters' mode, and the
        // keeping of configuration regions by a direct flash.
        keep(Options);
        keep(binDIR);
        keep(diagnosticMode);
        keep(g_save_cfg_flag);
    }
} product_state;

} // namespace
