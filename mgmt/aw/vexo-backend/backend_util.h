// Small helpers the back end's handlers share: the function that stands for
// an adapter, the driver an adapter-level command goes through, a zeroed
// record buffer, the answer of a handler from its property's cached value,
// its refusal on a virtual function, and the last status kept across a step.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_BACKEND_UTIL_H
#define HLVD_MGMT_AW_VEXO_BACKEND_BACKEND_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/transport/vexo_mailbox.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

// The adapter's first iSCSI function, else its first NIC function.
inline node *target_function(node *adapter)
{
    if (!adapter)
        return nullptr;
    node *f = get_first_instance(adapter, "iSCSIPhysicalHBA");
    return f ? f : get_first_instance(adapter, "NICPhysicalHBA");
}

// Instance number of a repeated group (0 for any other node).
inline int instance_number(const node *n)
{
    return vexo_is_instance(n) ? n->u.grp->multi_instance->instance : 0;
}

// Driver kind of a command for the adapter as a whole.
inline int adapter_driver(node *adapter)
{
    return get_the_protocol(instance_number(adapter));
}

// A zeroed counted buffer of `size` bytes; null, with the memory status,
// when memory is short.
inline uint8_t *new_buffer(size_t size)
{
    uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(size));
    if (!buf)
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
    else
        std::memset(buf, 0, size);
    return buf;
}

// The last status, kept across a step whose own status is not the
// handler's: a take-back after a failure, or a refresh after a success.
struct vexo_kept_status {
    VEXO_status_t code;
    char text[VEXO_LAST_STATUS_SIZE];
};

inline vexo_kept_status vexo_keep_status()
{
    vexo_kept_status k;
    vexo_get_last_status(&k.code, k.text);
    return k;
}

inline void vexo_restore_status(const vexo_kept_status &k)
{
    vexo_set_last_status(k.code, k.text);
}

// Copies the property's cached value into a handler's answer.
inline void answer_cached(node *property, char *value)
{
    if (property && value && property->node_type == VEXO_NODE_PROPERTY && property->u.prop)
        std::snprintf(value, VEXO_VALUE_SIZE, "%.*s", VEXO_VALUE_SIZE - 1, property->u.prop->val);
}

// The refusal of a handler on a virtual function: "N/A" as the answer (when
// there is one to give) and the status of an operation a VM cannot do.
inline VEXO_status_t refuse_on_vf(char *value)
{
    if (value)
        std::snprintf(value, VEXO_VALUE_SIZE, "N/A");
    vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM);
    return VEXO_STATUS_FAILURE;
}

#endif
