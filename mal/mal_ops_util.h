// Small helpers the client layer's reader and operation files share: node
// lookups, property reads and writes, action parameter blocks and action
// runs.
#ifndef HLVD_MAL_MAL_OPS_UTIL_H
#define HLVD_MAL_MAL_OPS_UTIL_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "flash/rm_status.h"
#include "mal/mal_core.h"
#include "mal/mal_readers.h"
#include "mgmt/vexo/core/hm_types.h"

namespace mal_ops
{

// The child `name` of one kind below `parent`; *tag is VEXO_NO_TAG unless
// the lookup succeeds.
RM_STATUS find(node_tag_t parent, const char *name, int kind, node_tag_t *tag);

// The child group `name` below `parent`.
RM_STATUS child_group(node_tag_t parent, const char *name, node_tag_t *child);

// A chain of groups below `base`, one name after another; the first missing
// one is returned and *tag is set only when all are found.
RM_STATUS find_path(node_tag_t base, const char *const *names, int count, node_tag_t *tag);
RM_STATUS find_path(node_tag_t base, std::initializer_list<const char *> names, node_tag_t *tag);

// Looks the property up and writes its text, at most MAL_VALUE_SIZE - 1
// characters of it.
RM_STATUS write_text(node_tag_t group, const char *name, const char *value);

// Looks the property up and reads its text; the buffer is cleared first and
// always ends terminated.
RM_STATUS read_text(node_tag_t group, const char *name, char value[MAL_VALUE_SIZE]);

// One decimal property through the Int reader.
RM_STATUS read_int(node_tag_t group, const char *name, int32_t *value);

// A typed reader of mal_readers.h.
typedef RM_STATUS (*Reader)(node_tag_t group, int count, const MAL_PropertyDesc *table);

// One table of a group read: the reader that reads it, and its entries.
struct ReadStep {
    template <size_t N>
    ReadStep(Reader r, const MAL_PropertyDesc (&t)[N]) : reader(r), table(t), count(static_cast<int>(N))
    {
    }
    Reader reader;
    const MAL_PropertyDesc *table;
    int count;
};

// Reads the tables from `group` in order; the first table whose reader
// fails ends the read with its result, else 0.
RM_STATUS read_group(node_tag_t group, std::initializer_list<ReadStep> steps);
// The same from the child group `name` of `parent`; a missing child ends
// the read before any table with the lookup's result.
RM_STATUS read_child(node_tag_t parent, const char *name, std::initializer_list<ReadStep> steps);

// The hexadecimal texts of `group`'s properties `base`0 to `base`<count - 1>
// (count at most 16), as bytes one after another into `buffer`. *length:
// room on entry, bytes written on return (0 on failure). Each text is
// converted with the room left, cut to `cap` when that is larger.
RM_STATUS read_byte_texts(node_tag_t group, const char *base, int count, uint32_t cap, uint8_t *buffer,
                          uint32_t *length);

// Tags of the first `limit` members of `base` below `parent`, looked up by
// instance name in the order the library lists them; *count the members
// kept, set only when every lookup succeeded.
RM_STATUS member_tags(node_tag_t parent, const char *base, int limit, node_tag_t *tags, int *count);

// Address texts as the library takes them: "a.b.c.d" and "aa-bb-cc-dd-ee-ff".
void ipv4_text(const uint8_t address[4], char text[16]);
void mac_text(const uint8_t mac[6], char text[18]);

// Parameter blocks: all slots empty, a slot's text (cut to the slot, a null
// text sent empty), a slot marked not given.
void clear(MAL_ActionParams params);
void put_text(MAL_ActionParams params, int slot, const char *text);
void leave_out(MAL_ActionParams params, int slot);
// A file path: one too long for the slot fills it unterminated, so the
// library refuses it with its own length check instead of acting on a cut
// path.
void put_path(MAL_ActionParams params, int slot, const char *path);

// Runs an action with a fresh new-tags list; the action's own answer.
int32_t run(node_tag_t group, node_tag_t action, MAL_ActionParams params, int pass_through);

// Runs an action with a fresh new-tags list and reads its last status under
// the same holding of the lock: the action's answer (0, 64, else the
// library's status); *code its last status, -1 when that cannot be read.
int32_t run_with_status(node_tag_t group, node_tag_t action, MAL_ActionParams params, VEXO_status_t *code);

// What an action that passes the library's status through answers: 0 when
// it succeeded, else its last status `code`, or its own `result` when that
// code is 0 or unreadable, so a failure never reads as success.
int32_t passed_status(int32_t result, VEXO_status_t code);

// Looks the action up by name below `group`, then runs it.
int32_t run_named(node_tag_t group, const char *name, MAL_ActionParams params, int pass_through);

// Runs the named action without a new-tags list. A failure, a busy adapter
// included, fetches the last status for the trace and answers 114: an
// action that failed is never taken for done, whatever status it left.
RM_STATUS run_traced(node_tag_t group, const char *name, MAL_ActionParams params);
// The same for an action of the child group `group_name` of `parent`.
RM_STATUS run_traced_in(node_tag_t parent, const char *group_name, const char *name, MAL_ActionParams params);

// A slot text of run_texts that leaves the parameter out.
extern const char kNotGiven[];

// run_named with the first slots taken from `texts` in order (null: an
// empty slot; kNotGiven: the parameter left out) and the others empty.
int32_t run_texts(node_tag_t group, const char *name, std::initializer_list<const char *> texts, int pass_through);

// The library's last status code, or -1 when it cannot be read.
VEXO_status_t last_code();

} // namespace mal_ops

#endif
