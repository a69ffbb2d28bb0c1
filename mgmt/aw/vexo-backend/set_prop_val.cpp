/*
 * Writes formatted text straight into a property's cached value, and flags a tree change only when
 * the stored bytes actually differ. set_counter_rows reads little-endian words from a firmware
 * record and turns each into one such write, one per row.
 */
#include "mgmt/aw/vexo-backend/set_prop_val.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/vexo/core/hm.h"

VEXO_status_t set_prop_val(node *group_node, const char *name, const char *format, ...)
{
    node *p = vexo_resolve_link(internal_get_node(group_node, name, VEXO_NODE_PROPERTY));
    if (!p || p->node_type != VEXO_NODE_PROPERTY || !p->u.prop || !format)
        return VEXO_STATUS_FAILURE;
    // The old value is saved first so the write below can be compared against it; vsnprintf cuts
    // the new text to fit the buffer.
    char before[VEXO_VALUE_SIZE];
    std::memcpy(before, p->u.prop->val, sizeof before);
    va_list ap;
    va_start(ap, format);
    vsnprintf(p->u.prop->val, VEXO_VALUE_SIZE, format, ap);
    va_end(ap);
    // Rewriting the same text leaves every byte as it was, so hm_tree_changed runs only on a real
    // change.
    if (std::memcmp(before, p->u.prop->val, sizeof before) != 0)
        hm_tree_changed();
    return VEXO_STATUS_SUCCESS;
}

int set_counter_rows(node *group, const uint8_t *record, const CounterRow *rows, size_t count)
{
    int r = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = le32_at(record + rows[i].offset);
        VEXO_status_t st;
        // For example, the word 0xFFFFFFFF shows as -1 when signed, 4294967295 when unsigned, and
        // 0xffffffff otherwise.
        switch (rows[i].format) {
        case COUNTER_SIGNED:
            st = set_prop_val(group, rows[i].name, "%d", static_cast<int32_t>(v));
            break;
        case COUNTER_UNSIGNED:
            st = set_prop_val(group, rows[i].name, "%u", v);
            break;
        default:
            st = set_prop_val(group, rows[i].name, "0x%x", v);
            break;
        }
        // The OR keeps a failure set while the loop goes on to write the remaining rows.
        r |= st != VEXO_STATUS_SUCCESS;
    }
    return r;
}
