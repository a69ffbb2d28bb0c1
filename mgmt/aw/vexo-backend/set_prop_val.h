// Writing cached property values from the back end.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_SET_PROP_VAL_H
#define HLVD_MGMT_AW_VEXO_BACKEND_SET_PROP_VAL_H

#include <cstddef>
#include <cstdint>

#include "mgmt/vexo/core/hm_types.h"

// Formats into the cached value (at most 255 characters) of the property
// `name` below `group_node`, without validation and without calling the
// property's handler. 0, or 1 when there is no such property.
VEXO_status_t set_prop_val(node *group_node, const char *name, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// How a counter of a firmware record is shown: "%d", "%u" or "0x%x".
enum CounterFormat { COUNTER_SIGNED, COUNTER_UNSIGNED, COUNTER_HEX };

// One property of a statistics group and the little-endian 32-bit word of
// the firmware record it shows.
struct CounterRow {
    const char *name;
    size_t offset;
    CounterFormat format;
};

// Writes the cached value of each row's property below `group` from its
// word of `record`, in the rows' order; 0, or 1 when any property is
// missing (the others are still written).
int set_counter_rows(node *group, const uint8_t *record, const CounterRow *rows, size_t count);

template <size_t N> int set_counter_rows(node *group, const uint8_t *record, const CounterRow (&rows)[N])
{
    return set_counter_rows(group, record, rows, N);
}

#endif
