// Validation of property values and action parameters against their
// definitions. Results: 0 valid, 6 invalid value, 7 out of range, 8 invalid
// number of characters. Nothing is logged; only vexo_store_refusal and the
// handlers' number readers (vexo_param_number, vexo_property_number) store a
// last status.
#ifndef HLVD_MGMT_VEXO_CORE_VALIDATE_H
#define HLVD_MGMT_VEXO_CORE_VALIDATE_H

#include <cstdint>

#include "mgmt/vexo/core/hm_types.h"
#include "mgmt/vexo/core/vexo_status.h"

// Dispatches on the datatype; an unknown datatype is accepted. An IPv6
// address is rewritten in place into its 39-character form, so `value` must
// be a writable buffer of at least 40 bytes.
VEXO_status_t vexo_validate(char *value, const char *list, int datatype, int minval, int maxval);

VEXO_status_t vexo_validate_val_string(const char *value, int min, int max);
VEXO_status_t vexo_validate_val_integer(const char *value, int min, int max);
// The number the integer check reads (base detection: "0x" hexadecimal, a
// leading 0 octal, else decimal): 0, or the check's refusal before its range.
VEXO_status_t vexo_integer_value(const char *value, int32_t *out);
// The number of a text the integer check accepted, read as a handler reads
// it in decimal (atoi, strtol with base 10): 0 when the whole text is that
// same number (" 3260" and "+3260" are 3260 to both), 6 when the two read it
// as two numbers ("0x0c85" is 3205 to the check and 0 in decimal, "010" is 8
// and 10), or the check's own refusal.
VEXO_status_t vexo_decimal_value(const char *value, int32_t *out);
// The integer parameter `index` of the action, or the new value of an integer
// property, as its handler reads it in decimal. A text the check takes for a
// number that a decimal reader would take for another (vexo_decimal_value) is
// refused as the check refuses a text that is no number: 1, with status 6 and
// the check's text, "Invalid value." after the parameter's name ("PortNum:
// Invalid value.") or alone for a property value; no range is named, as the
// text may be in range either way. The check's own refusals come before and
// stay as they are (7 and the range for a value out of range, 6 for an empty
// text or one that is no number). Otherwise 0 with the number in *out; a text
// the check does not take for a number at all (an optional parameter not
// given, or one handed past the check) leaves *out as it is, to the handler's
// own checks. `out` may be null. Handlers call it before their first command,
// so a refused text sends and writes nothing.
VEXO_status_t vexo_param_number(node *action_node, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], int index,
                                int32_t *out);
VEXO_status_t vexo_property_number(node *property_node, const char *value, int32_t *out);
// Stores the refusal `r` of a check as the last status with its text;
// `name` is the parameter's, null for a property value.
void vexo_store_refusal(VEXO_status_t r, const char *name, int minval, int maxval);
// Stores the refusal `r` of the integer parameter `index` of the action as
// the parameter check stores it: by the parameter's name and range.
void vexo_store_param_refusal(node *action_node, int index, VEXO_status_t r);
// The four numbers the IP check reads from an IPv4 text (each decimal,
// 0 to 255); false when it is no such text.
bool vexo_ipv4_value(const char *value, uint8_t out[4]);
VEXO_status_t vexo_validate_ip(char *value);
VEXO_status_t vexo_validate_ipv6(char *value);
VEXO_status_t vexo_validate_subnetmask(const char *value);
VEXO_status_t vexo_validate_list(const char *value, const char *list);

#endif
