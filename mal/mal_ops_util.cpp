/*
 * Shared plumbing for the client layer's readers and operations, built on the MAL node calls. find
 * resolves one named child. child_group, find_path, member_tags and the write_text and read_text
 * property helpers are layered on it. read_group and read_child run a list of typed readers over
 * one group. The action helpers fill a MAL_ActionParams block slot by slot with clear, put_text,
 * leave_out or put_path. They then look the action up by name and run it through MAL_do_action or
 * MAL_do_action_with_status. passed_status and last_code turn what a run left behind into one
 * answer.
 */
#include "mal/mal_ops_util.h"

#include <cstdio>
#include <cstring>

#include "mal/mal_readers.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace mal_ops
{

RM_STATUS find(node_tag_t parent, const char *name, int kind, node_tag_t *tag)
{
    // The tag is reset only when a pointer is given; a null `tag` is still passed on to
    // MAL_get_node_tag.
    if (tag)
        *tag = VEXO_NO_TAG;
    return MAL_get_node_tag(parent, name, tag, kind);
}

RM_STATUS child_group(node_tag_t parent, const char *name, node_tag_t *child)
{
    return find(parent, name, MAL_NODE_GROUP, child);
}

RM_STATUS find_path(node_tag_t base, const char *const *names, int count, node_tag_t *tag)
{
    // With an empty name list, the loop does nothing and *tag becomes `base` itself.
    node_tag_t at = base;
    for (int i = 0; i < count; ++i) {
        node_tag_t next = VEXO_NO_TAG;
        RM_STATUS st = child_group(at, names[i], &next);
        if (st != RM_STATUS_OK)
            return st;
        at = next;
    }
    *tag = at;
    return RM_STATUS_OK;
}

RM_STATUS find_path(node_tag_t base, std::initializer_list<const char *> names, node_tag_t *tag)
{
    return find_path(base, names.begin(), static_cast<int>(names.size()), tag);
}

RM_STATUS write_text(node_tag_t group, const char *name, const char *value)
{
    node_tag_t prop = VEXO_NO_TAG;
    RM_STATUS st = find(group, name, MAL_NODE_PROPERTY, &prop);
    if (st != RM_STATUS_OK)
        return st;
    // A text that fills the value's whole size keeps that length, so that the
    // library refuses it as too long instead of taking it cut.
    return MAL_set_property_val(group, prop, value, static_cast<int>(strnlen(value, MAL_VALUE_SIZE)));
}

RM_STATUS read_text(node_tag_t group, const char *name, char value[MAL_VALUE_SIZE])
{
    // Clearing first means a failed lookup hands back an empty string, not stale text.
    std::memset(value, 0, MAL_VALUE_SIZE);
    node_tag_t prop = VEXO_NO_TAG;
    RM_STATUS st = find(group, name, MAL_NODE_PROPERTY, &prop);
    if (st != RM_STATUS_OK)
        return st;
    st = MAL_get_property_val(group, prop, value, MAL_VALUE_SIZE);
    // The last byte is forced to a terminator even when the library fills the whole buffer.
    value[MAL_VALUE_SIZE - 1] = '\0';
    return st;
}

RM_STATUS read_int(node_tag_t group, const char *name, int32_t *value)
{
    MAL_PropertyDesc table[] = {{name, value, 0}};
    return MAL_GetIntProperties(group, 1, table);
}

RM_STATUS read_group(node_tag_t group, std::initializer_list<ReadStep> steps)
{
    for (const ReadStep &step : steps) {
        RM_STATUS r = step.reader(group, step.count, step.table);
        if (r != RM_STATUS_OK)
            return r;
    }
    return RM_STATUS_OK;
}

RM_STATUS read_child(node_tag_t parent, const char *name, std::initializer_list<ReadStep> steps)
{
    node_tag_t child = VEXO_NO_TAG;
    RM_STATUS r = child_group(parent, name, &child);
    if (r != RM_STATUS_OK)
        return r;
    return read_group(child, steps);
}

RM_STATUS read_byte_texts(node_tag_t group, const char *base, int count, uint32_t cap, uint8_t *buffer,
                          uint32_t *length)
{
    const int kMaxTexts = 16;
    // The limit of 16 matches the fixed local arrays below; a count outside 0..16 is refused
    // before any read.
    if (count < 0 || count > kMaxTexts)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    char texts[kMaxTexts][MAL_VALUE_SIZE];
    std::memset(texts, 0, sizeof texts);
    char names[kMaxTexts][MAL_INSTANCE_NAME_SIZE];
    // Zeroing the table means entries past `count` are empty descriptors.
    MAL_PropertyDesc table[kMaxTexts] = {};
    for (int i = 0; i < count; ++i) {
        std::snprintf(names[i], sizeof names[i], "%s%d", base, i);
        table[i] = MAL_PropertyDesc{names[i], texts[i], MAL_VALUE_SIZE};
    }
    RM_STATUS st = MAL_GetStringProperties(group, count, table);
    if (st != RM_STATUS_OK)
        return st;
    // The room is taken before *length is zeroed, so every failure below leaves *length at 0.
    const uint32_t room = *length;
    *length = 0;
    uint32_t written = 0;
    for (int i = 0; i < count; ++i) {
        size_t chars = strnlen(texts[i], MAL_VALUE_SIZE);
        // Two hex characters make one byte, with an odd one rounding up: 5 characters need 3 bytes
        // and 4 need 2.
        uint32_t needed = static_cast<uint32_t>(chars / 2 + chars % 2);
        if (written + needed > room)
            return RM_STATUS_ERROR_BUFFER_TOO_SMALL;
        // `left` goes in as the room the conversion may use, capped at `cap`. It comes back as the
        // bytes MAL_StrToByteArray wrote, which then advance `written`.
        uint32_t left = room - written;
        if (left > cap)
            left = cap;
        if ((st = MAL_StrToByteArray(buffer + written, texts[i], &left)) != RM_STATUS_OK)
            return st;
        written += left;
    }
    *length = written;
    return RM_STATUS_OK;
}

RM_STATUS member_tags(node_tag_t parent, const char *base, int limit, node_tag_t *tags, int *count)
{
    int instances[MAL_MAX_TAGS];
    // found enters as the capacity of `instances` and comes back as the number the library listed.
    int found = MAL_MAX_TAGS;
    RM_STATUS r = MAL_get_valid_instances(parent, base, instances, &found);
    if (r != RM_STATUS_OK)
        return r;
    if (found > limit)
        found = limit;
    // A negative count from the library becomes 0, so the loop is skipped and *count is 0.
    if (found < 0)
        found = 0;
    for (int i = 0; i < found; ++i) {
        char name[MAL_INSTANCE_NAME_SIZE];
        std::snprintf(name, sizeof name, "%s%d", base, instances[i]);
        // A failed lookup returns with the earlier tags already stored, and *count is not set.
        if ((r = child_group(parent, name, &tags[i])) != RM_STATUS_OK)
            return r;
    }
    *count = found;
    return RM_STATUS_OK;
}

void ipv4_text(const uint8_t a[4], char text[16])
{
    std::snprintf(text, 16, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
}

void mac_text(const uint8_t m[6], char text[18])
{
    std::snprintf(text, 18, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void clear(MAL_ActionParams params)
{
    std::memset(params, 0, sizeof(MAL_ActionParams));
}

void put_text(MAL_ActionParams params, int slot, const char *text)
{
    // A null text leaves the slot as an empty string. A longer text is cut to VEXO_VALUE_SIZE - 1
    // characters.
    std::snprintf(params[slot], VEXO_VALUE_SIZE, "%s", text ? text : "");
}

void leave_out(MAL_ActionParams params, int slot)
{
    std::memset(params[slot], 0, VEXO_VALUE_SIZE);
    // The slot is zeroed first, so only its first byte carries the marker.
    params[slot][0] = static_cast<char>(VEXO_PARAM_ABSENT);
}

void put_path(MAL_ActionParams params, int slot, const char *path)
{
    size_t n = strnlen(path, VEXO_VALUE_SIZE);
    // A path of n characters copies n + 1 bytes with its terminator when it fits. A path of
    // VEXO_VALUE_SIZE characters or more copies exactly VEXO_VALUE_SIZE bytes.
    std::memcpy(params[slot], path, n < VEXO_VALUE_SIZE ? n + 1 : VEXO_VALUE_SIZE);
}

int32_t run(node_tag_t group, node_tag_t action, MAL_ActionParams params, int pass_through)
{
    node_tag_t new_tags[VEXO_MAX_NEW_TAGS];
    std::memset(new_tags, 0, sizeof new_tags);
    return MAL_do_action(group, action, params, new_tags, pass_through);
}

int32_t run_with_status(node_tag_t group, node_tag_t action, MAL_ActionParams params, VEXO_status_t *code)
{
    node_tag_t new_tags[VEXO_MAX_NEW_TAGS];
    std::memset(new_tags, 0, sizeof new_tags);
    *code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    return MAL_do_action_with_status(group, action, params, new_tags, code, text);
}

int32_t passed_status(int32_t result, VEXO_status_t code)
{
    if (result == RM_STATUS_OK)
        return RM_STATUS_OK;
    // A status of -1 is last_code's mark for "unreadable". For example, result 114 with code 0 or
    // -1 gives 114, while result 114 with code 23 gives 23.
    if (code == VEXO_STATUS_SUCCESS || code == static_cast<VEXO_status_t>(-1))
        return result;
    return code;
}

int32_t run_named(node_tag_t group, const char *name, MAL_ActionParams params, int pass_through)
{
    node_tag_t action = VEXO_NO_TAG;
    RM_STATUS st = find(group, name, MAL_NODE_ACTION, &action);
    if (st != RM_STATUS_OK)
        return st;
    return run(group, action, params, pass_through);
}

RM_STATUS run_traced(node_tag_t group, const char *name, MAL_ActionParams params)
{
    node_tag_t action = VEXO_NO_TAG;
    RM_STATUS r = find(group, name, MAL_NODE_ACTION, &action);
    if (r != RM_STATUS_OK)
        return r;
    // Passing no new-tags list and 0 for pass_through distinguishes this run from run_named.
    if (MAL_do_action(group, action, params, nullptr, 0) == RM_STATUS_OK)
        return RM_STATUS_OK;
    last_code();
    return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
}

RM_STATUS run_traced_in(node_tag_t parent, const char *group_name, const char *name, MAL_ActionParams params)
{
    node_tag_t group = VEXO_NO_TAG;
    RM_STATUS r = child_group(parent, group_name, &group);
    if (r != RM_STATUS_OK)
        return r;
    return run_traced(group, name, params);
}

// run_texts compares slot texts with this array by address. Only this object marks a parameter as
// left out; an equal text elsewhere is sent as text.
const char kNotGiven[] = {static_cast<char>(VEXO_PARAM_ABSENT), '\0'};

int32_t run_texts(node_tag_t group, const char *name, std::initializer_list<const char *> texts, int pass_through)
{
    MAL_ActionParams params;
    clear(params);
    int slot = 0;
    for (const char *text : texts) {
        // Texts beyond VEXO_MAX_PARAMS are dropped without error.
        if (slot == VEXO_MAX_PARAMS)
            break;
        if (text == kNotGiven)
            leave_out(params, slot);
        else if (text)
            put_text(params, slot, text);
        // A null text still uses up its slot, so the texts that follow keep their positions.
        ++slot;
    }
    return run_named(group, name, params, pass_through);
}

VEXO_status_t last_code()
{
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    // A failure to read the status maps to -1, whatever code was stored.
    if (MAL_get_last_status(&code, text) != VEXO_STATUS_SUCCESS)
        return static_cast<VEXO_status_t>(-1);
    return code;
}

} // namespace mal_ops
