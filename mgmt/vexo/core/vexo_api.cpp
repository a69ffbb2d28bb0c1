/*
 * Implements the public entry points over the node hierarchy: client start and stop, actions,
 * property reads and writes, and lookups of tags, names and metadata. Each entry lets the backend
 * rebuild a stale hierarchy and then resolves tags to nodes. Calls that reach an adapter take that
 * adapter's lock, keyed by its serial number, for the duration of the work. Results come back both
 * as the return value and through the shared last status, which most calls reset on entry. The
 * client count and the new-tag globals are shared state, and an action publishes the caller's
 * new-tag array only while it runs.
 */
#include "mgmt/vexo/core/vexo_api.h"

#include <cstdio>
#include <cstring>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/adapter/log_level.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"
#include "mgmt/vexo/core/validate.h"
#include "mgmt/vexo/linux/vexod_lock.h"

// Counts VEXO_init calls not yet matched by VEXO_exit. It is raised before the start lock, so a
// client refused as busy still counts. Only the exit that brings it to zero tears the hierarchy
// down.
int vexo_client_count = 0;

namespace {

const char kBusyText[] = "Failed to execute command because adapter is in busy state.";

bool is_kind(const node *n, int kind)
{
    // The payload must also be set, so a node of the right kind with no data counts as absent.
    return n && n->node_type == kind && n->u.data;
}

// A group, or a link standing for one.
node *as_group(node *n)
{
    node *t = vexo_resolve_link(n);
    return is_kind(t, VEXO_NODE_GROUP) ? t : nullptr;
}

bool group_or_link(const node *n)
{
    return n && (n->node_type == VEXO_NODE_GROUP || n->node_type == VEXO_NODE_LINK);
}

bool kind_or_link(const node *n, int kind)
{
    return n && (n->node_type == kind || n->node_type == VEXO_NODE_LINK);
}

node *top_of(node *n)
{
    // Climbs to a node with no parent or one that is its own parent. The 4096-step bound stops a
    // cyclic parent chain and returns wherever the climb stopped.
    for (int depth = 0; n && n->parent && n->parent != n && depth < 4096; ++depth)
        n = n->parent;
    return n;
}

void reset_status()
{
    vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
}

// The adapter lock held by one call.
struct call_lock {
    char key[VEXO_SERIAL_NUM_SIZE];
    bool held;
};

// Takes the lock of the adapter owning `about`; 14 when it stays busy. A node
// of no adapter goes on without a lock.
VEXO_status_t lock_adapter(const char *call, node *about, call_lock *lk)
{
    lk->held = false;
    lk->key[0] = '\0';
    // A node with no serial number, a failed lookup or an empty key lets the call go on unlocked.
    // Only a real lock failure refuses the call.
    if (!about || VEXO_get_asic_serial_number(about, lk->key) != 0 || lk->key[0] == '\0') {
        pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "%s:Invalid serial number: Failed to acquire lock.\n", call);
    } else if (vexo_acquire_lock(lk->key) != 0) {
        pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "%s:Failed to acquire lock.\n", call);
        // The busy status is stored, and the reset below is skipped, so the caller can read why it
        // was refused.
        vexo_set_last_status(VEXO_STATUS_ADAPTER_BUSY, kBusyText);
        return VEXO_STATUS_ADAPTER_BUSY;
    } else {
        lk->held = true;
    }
    reset_status();
    return VEXO_STATUS_SUCCESS;
}

void unlock_adapter(call_lock *lk)
{
    if (lk->held)
        vexo_release_lock(lk->key);
    lk->held = false;
}

// Lists the adapters' lock keys; true when at least one was listed.
bool list_keys(char keys[VEXO_MAX_ADAPTERS][VEXO_SERIAL_NUM_SIZE], int *count)
{
    // Unused slots stay empty strings. Enumeration writes the table as one flat buffer starting at
    // keys[0], and a count of zero counts as failure.
    std::memset(keys, 0, sizeof(char) * VEXO_MAX_ADAPTERS * VEXO_SERIAL_NUM_SIZE);
    *count = 0;
    return VEXO_enumerate_serial_numbers(count, keys[0]) == 0 && *count > 0;
}

VEXO_status_t run_action(node *ctx, node *act, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE],
                         node_tag_t *new_tags)
{
    if (!ctx || !act || !params || !group_or_link(ctx) || !kind_or_link(act, VEXO_NODE_ACTION))
        return VEXO_STATUS_FAILURE;

    // The caller's array is published before any check and its first entry is zeroed, so the list
    // starts empty for this action. VEXO_do_action clears the globals afterwards even when this
    // call fails.
    vexo_internal_new_tags = new_tags;
    if (new_tags)
        new_tags[0] = 0;
    new_tag_index = 0;

    ctx = as_group(ctx);
    act = vexo_resolve_link(act);
    if (!ctx || !is_kind(act, VEXO_NODE_ACTION))
        return VEXO_STATUS_FAILURE;
    const action *a = act->u.act;

    // Capped at the size of the params table, so a definition declaring more parameters is never
    // read past it.
    int count = a->p.param_count;
    if (count > VEXO_MAX_PARAMS)
        count = VEXO_MAX_PARAMS;
    for (int i = 0; i < count; ++i) {
        const VEXO_param &p = a->p.params[i];
        char *value = params[i];
        // A first byte of VEXO_PARAM_ABSENT marks a parameter that was not given. A mandatory one
        // stops the action with the missing-parameter status. An optional one is zeroed, so its
        // handler reads an empty text.
        if (static_cast<unsigned char>(value[0]) == VEXO_PARAM_ABSENT) {
            if (p.mandatory) {
                vexo_store_refusal(VEXO_STATUS_MISSING_MANDATORY_PARAM, p.param_name, p.minval, p.maxval);
                return VEXO_STATUS_FAILURE;
            }
            std::memset(value, 0, VEXO_VALUE_SIZE);
            continue;
        }
        // A text that fills its whole slot has no terminator: too long.
        VEXO_status_t r = std::memchr(value, '\0', VEXO_VALUE_SIZE)
                              ? vexo_validate(value, p.list, p.datatype, p.minval, p.maxval)
                              : VEXO_STATUS_INVALID_SIZE;
        // Parameters are checked in order, and the first refusal stops the action, stored with
        // that parameter's name and range. The checks run on the caller's buffer, so an IPv6
        // parameter reaches the handler already rewritten.
        if (r != VEXO_STATUS_SUCCESS) {
            vexo_store_refusal(r, p.param_name, p.minval, p.maxval);
            return VEXO_STATUS_FAILURE;
        }
    }

    if (!a->func) {
        pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "Not Implimented\n");
        return VEXO_STATUS_FAILURE;
    }
    // The handler receives the resolved group and action, not the links the tags may have named,
    // and its status is returned unchanged.
    VEXO_status_t r = a->func(ctx, act, params);
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- leaving %s ---\n", "VEXO_do_action");
    return r;
}

// The property a call is about, after the checks the read and the write
// share; null when the call answers 1.
node *checked_property(node *parent, node *pn, const char *val, int len)
{
    if (!parent || !val || !pn || !group_or_link(parent) || !kind_or_link(pn, VEXO_NODE_PROPERTY))
        return nullptr;
    node *pg = as_group(parent);
    // The property node as tagged, not its target, must be a direct child of the resolved group.
    if (!pg || pn->parent != pg)
        return nullptr;
    if (len > VEXO_VALUE_SIZE)
        return nullptr;
    node *target = vexo_resolve_link(pn);
    return is_kind(target, VEXO_NODE_PROPERTY) ? target : nullptr;
}

VEXO_status_t write_property(node *parent, node *pn, char *val, int len)
{
    if (!parent || !val || !pn || !group_or_link(parent) || !kind_or_link(pn, VEXO_NODE_PROPERTY))
        return VEXO_STATUS_FAILURE;
    node *pg = as_group(parent);
    node *target = vexo_resolve_link(pn);
    if (!pg || pn->parent != pg || !is_kind(target, VEXO_NODE_PROPERTY))
        return VEXO_STATUS_FAILURE;
    property *p = target->u.prop;
    // A read-only property is refused with its own status before its value is looked at.
    if (p->flag & VEXO_PROP_READONLY) {
        vexo_set_last_status(VEXO_STATUS_READONLY, "Read only property");
        return VEXO_STATUS_FAILURE;
    }
    if (len > VEXO_VALUE_SIZE)
        return VEXO_STATUS_FAILURE;

    // Validated in a buffer of our own: the IPv6 form is longer than many
    // inputs, and the caller's buffer may be no longer than its text. The
    // value is read no further than `len` bytes; without a terminator within
    // them it is those bytes. A negative length bounds nothing but the size
    // of a value.
    char value[VEXO_VALUE_SIZE];
    // A len from 0 to VEXO_VALUE_SIZE - 1 limits the read to len bytes, and a len equal to
    // VEXO_VALUE_SIZE or negative falls back to the buffer size. With len 5 and val "abcdefg", the
    // value is "abcde".
    size_t room = (len >= 0 && len < VEXO_VALUE_SIZE) ? static_cast<size_t>(len) : sizeof value;
    size_t n = strnlen(val, room);
    VEXO_status_t r = VEXO_STATUS_INVALID_SIZE;
    // n reaches sizeof value only when no terminator lies within a full buffer of bytes, and that
    // text is refused as too long.
    if (n < sizeof value) {
        std::memcpy(value, val, n);
        value[n] = '\0';
        r = vexo_validate(value, p->list, p->datatype, static_cast<int32_t>(p->minval),
                          static_cast<int32_t>(p->maxval));
    }
    if (r != VEXO_STATUS_SUCCESS) {
        // The refusal carries the property's range but no name.
        vexo_store_refusal(r, nullptr, static_cast<int32_t>(p->minval), static_cast<int32_t>(p->maxval));
        return VEXO_STATUS_FAILURE;
    }
    // A property with no handler passes validation and then answers not-implemented, with no
    // status stored.
    if (!p->func) {
        pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- leaving %s ---\n", "VEXO_set_property_val");
        return VEXO_STATUS_NOT_IMPLIMENTED;
    }
    // The handler gets the validated local copy and 1 for a write. The caller's buffer keeps its
    // text, even when an IPv6 address was rewritten.
    return p->func(target, value, 1);
}

VEXO_status_t read_property(node *parent, node *pn, char *val, int len)
{
    node *target = checked_property(parent, pn, val, len);
    // A zero or negative length leaves no room even for a terminator, so the read fails.
    if (!target || len <= 0)
        return VEXO_STATUS_FAILURE;
    property *p = target->u.prop;
    char value[VEXO_VALUE_SIZE];
    VEXO_status_t r = VEXO_STATUS_SUCCESS;
    // A handler fills a zeroed buffer, called with 0 for a read. Its status is returned even on
    // failure, after whatever it left is copied out. Without a handler, the stored value is
    // copied.
    if (p->func) {
        std::memset(value, 0, sizeof value);
        r = p->func(target, value, 0);
    } else {
        std::memcpy(value, p->val, sizeof value);
    }
    // Forcing the last byte to the terminator keeps the copy-out bounded, whatever the handler or
    // the stored value left there.
    value[VEXO_VALUE_SIZE - 1] = '\0';
    vexo_copy_text(val, static_cast<size_t>(len), value);
    return r;
}

bool selects(int type, const node *c)
{
    const node *t = vexo_resolve_link(const_cast<node *>(c));
    if (!t)
        return false;
    int kind = t->node_type;
    int32_t flag = (kind == VEXO_NODE_PROPERTY && t->u.prop) ? t->u.prop->flag : 0;
    switch (type) {
    case VEXO_CHILD_GROUPS:
        return kind == VEXO_NODE_GROUP;
    case VEXO_CHILD_PROPERTIES:
        return kind == VEXO_NODE_PROPERTY;
    case VEXO_CHILD_ACTIONS:
        return kind == VEXO_NODE_ACTION;
    case VEXO_CHILD_READONLY:
        return kind == VEXO_NODE_PROPERTY && (flag & VEXO_PROP_READONLY);
    case VEXO_CHILD_WRITABLE:
        return kind == VEXO_NODE_PROPERTY && !(flag & VEXO_PROP_READONLY);
    case VEXO_CHILD_WRITABLE_LISTED:
        // Writable properties that carry the hidden-write flag are left out of this listing.
        return kind == VEXO_NODE_PROPERTY && !(flag & (VEXO_PROP_READONLY | VEXO_PROP_HIDDEN_WRITE));
    default:
        return false;
    }
}

} // namespace

VEXO_status_t VEXO_init(void)
{
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- entering %s ---\n", "VEXO_init");
    reset_status();
    // Only an init that finds no open log file sets up the log directory and opens the log.
    if (!vexo_log_fp) {
        VEXO_config_log_dir_permissions();
        vexo_log_open();
    }
    VEXO_update_loglevel();

    ++vexo_client_count;
    pdebug(VEXO_LOG_CORE, VEXO_LOG_INFO, "New client #%d!\n", vexo_client_count);
    if (vexo_init_acquire_lock() != 0) {
        pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "%s:Failed to acquire lock.\n", "VEXO_init");
        vexo_set_last_status(VEXO_STATUS_ADAPTER_BUSY, kBusyText);
        return VEXO_STATUS_ADAPTER_BUSY;
    }
    // A later client finds the hierarchy built, unless the client before it
    // was turned away at a busy start lock.
    backend_rebuild_if_stale();
    // A later client that finds the hierarchy built only releases the start lock. The adapter
    // locks are not set up again.
    if (vexo_client_count > 1 && get_node(0)) {
        vexo_init_release_lock();
        return VEXO_STATUS_SUCCESS;
    }

    if (!get_node(0)) {
        vexo_current_hierarchy[0] = '\0';
        // A failed build takes this client back out of the count. The start still goes on to
        // enumerate adapters, and their outcome is what it returns.
        if (init_hm() != 0)
            --vexo_client_count;
    }

    char keys[VEXO_MAX_ADAPTERS][VEXO_SERIAL_NUM_SIZE];
    int count = 0;
    VEXO_status_t status = VEXO_STATUS_SUCCESS;
    // Only a failed enumeration changes the result. A failed lock setup is logged, and the call
    // still succeeds.
    if (!list_keys(keys, &count)) {
        pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "%s: Failed to enumerate adapter serial numbers\n", "VEXO_init");
        status = VEXO_STATUS_FAILURE;
    } else if (vexo_lock_init(count, keys) != 0) {
        pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "%s: semaphores initialization failed\n", "VEXO_init");
    }

    int released = vexo_init_release_lock();
    pdebug(VEXO_LOG_CORE, VEXO_LOG_INFO, "vexo_init_release_lock status=%d\n", released);
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- leaving %s ---\n", "VEXO_init");
    return status;
}

VEXO_status_t VEXO_exit(void)
{
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- entering %s ---\n", "VEXO_exit");
    reset_status();
    // An exit without a matching init does nothing, so the count never drops below zero.
    if (vexo_client_count <= 0)
        return VEXO_STATUS_SUCCESS;
    pdebug(VEXO_LOG_CORE, VEXO_LOG_INFO, "Client disconnecting #%d\n", vexo_client_count);
    --vexo_client_count;

    char keys[VEXO_MAX_ADAPTERS][VEXO_SERIAL_NUM_SIZE];
    int count = 0;
    // Every exit frees the adapter locks, whether or not other clients remain.
    if (!list_keys(keys, &count))
        pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "%s: Failed to enumerate serial numbers\n", "VEXO_exit");
    else if (vexo_lock_free(count) != 0)
        pdebug(VEXO_LOG_CORE, VEXO_LOG_ERROR, "%s: Failed to close semaphore handle\n", "VEXO_exit");
    // Only the last client tears down the hierarchy, clears the new-tag globals and closes the
    // log.
    if (vexo_client_count > 0)
        return VEXO_STATUS_SUCCESS;

    exit_hm();
    vexo_internal_new_tags = nullptr;
    new_tag_index = 0;
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- leaving %s ---\n", "VEXO_exit");
    vexo_log_close();
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_do_action(node_tag_t context_group_tag, node_tag_t action_tag,
                             char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], node_tag_t *vexo_new_tags)
{
    backend_rebuild_if_stale();
    node *ctx = get_node(context_group_tag);
    node *act = get_node(action_tag);
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- entering %s ---\n", "VEXO_do_action");
    call_lock lk;
    // The lock is chosen by the action's adapter. The context group plays no part in picking it.
    if (lock_adapter("VEXO_do_action", act, &lk) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_ADAPTER_BUSY;
    VEXO_status_t r = run_action(ctx, act, params, vexo_new_tags);
    // The caller's array is valid only for this call, so the globals are cleared whatever
    // run_action returned.
    vexo_internal_new_tags = nullptr;
    new_tag_index = 0;
    unlock_adapter(&lk);
    return r;
}

VEXO_status_t VEXO_refresh_group(node_tag_t group_tag)
{
    backend_rebuild_if_stale();
    node *g = get_node(group_tag);
    call_lock lk;
    if (lock_adapter("VEXO_refresh_group", g, &lk) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_ADAPTER_BUSY;
    // Only a node that is itself a group and has a handler is refreshed. A link, any other kind,
    // or a group without a handler still gets success.
    if (is_kind(g, VEXO_NODE_GROUP) && g->u.grp->group_handler)
        g->u.grp->group_handler(g); // its outcome is in the last status
    unlock_adapter(&lk);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_set_property_val(node_tag_t parent, node_tag_t tag, char *val, int len)
{
    backend_rebuild_if_stale();
    node *pg = get_node(parent);
    node *pn = get_node(tag);
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- entering %s ---\n", "VEXO_set_property_val");
    call_lock lk;
    // The lock key comes from the property node, not from the parent group.
    if (lock_adapter("VEXO_set_property_val", pn, &lk) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_ADAPTER_BUSY;
    VEXO_status_t r = write_property(pg, pn, val, len);
    unlock_adapter(&lk);
    return r;
}

VEXO_status_t VEXO_get_property_val(node_tag_t parent, node_tag_t tag, char *val, int len)
{
    backend_rebuild_if_stale();
    node *pg = get_node(parent);
    node *pn = get_node(tag);
    pdebug(VEXO_LOG_CORE, VEXO_LOG_DEBUG, "--- entering %s ---\n", "VEXO_get_property_val");
    call_lock lk;
    if (lock_adapter("VEXO_get_property_val", pn, &lk) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_ADAPTER_BUSY;
    VEXO_status_t r = read_property(pg, pn, val, len);
    unlock_adapter(&lk);
    return r;
}

VEXO_status_t VEXO_get_node_tag(node_tag_t parent, char *name, node_tag_t *tag, int type)
{
    backend_rebuild_if_stale();
    reset_status();
    node *p = get_node(parent);
    // The parent must itself be a group, not a link, and the type must be 0 to 7. The status was
    // reset first, so a refusal here leaves it empty.
    if (!name || !tag || !p || type < 0 || type > 7 || !is_kind(p, VEXO_NODE_GROUP))
        return VEXO_STATUS_FAILURE;
    node *c = internal_get_node(p, name, type);
    if (!c) {
        // A name that is not found is reported to the backend before the call fails.
        backend_missing_child(p, name);
        return VEXO_STATUS_FAILURE;
    }
    *tag = c->node_tag;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_node_name(node_tag_t tag, char *name, int type)
{
    backend_rebuild_if_stale();
    node *n = get_node(tag);
    // Arguments are checked before the status reset, so a refusal here leaves the previous call's
    // status in place.
    if (!name || !n || type < 0 || type > 7)
        return VEXO_STATUS_FAILURE;
    reset_status();
    node *t = vexo_resolve_link(n);
    // The requested type must match the kind of the resolved node, so a link is answered by its
    // target's kind.
    if (!t || t->node_type != type)
        return VEXO_STATUS_FAILURE;
    char display[VEXO_MAX_NAME_SIZE];
    vexo_display_name(n, display);
    // The display name and its terminator are copied without a bound, so name must have room for
    // all of it.
    std::memcpy(name, display, std::strlen(display) + 1);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_parent_tag(node_tag_t child, node_tag_t *parent)
{
    backend_rebuild_if_stale();
    reset_status();
    node *n = get_node(child);
    if (!n || !parent || !n->parent)
        return VEXO_STATUS_FAILURE;
    *parent = n->parent->node_tag;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_child_tags(node_tag_t tag, node_tag_t *ctags, unsigned int *count, int type)
{
    backend_rebuild_if_stale();
    reset_status();
    node *n = get_node(tag);
    if (!ctags || !count || !n || type < 0 || type > 7 || !group_or_link(n))
        return VEXO_STATUS_FAILURE;
    node *g = as_group(n);
    if (!g)
        return VEXO_STATUS_FAILURE;
    // A non-zero count on entry is the room of ctags: tags beyond it are
    // counted but not written, and the call fails.
    unsigned int room = *count, k = 0;
    auto put = [&](const node *c) {
        // A room of zero writes every selected tag, so the caller needs space for all of them.
        // Otherwise writes stop at room while k keeps counting. With room 3 and five matches,
        // three tags are written, *count becomes 5, and the call fails.
        if (room == 0 || k < room)
            ctags[k] = c->node_tag;
        ++k;
    };
    for (node *c = g->u.grp->next_child; c != g; c = c->next_sibling)
        if (selects(type, c))
            put(c);
    node *root = top_of(g);
    // When actions are asked for below the root, the root's own scope-1 actions are added after
    // the group's. Links among the root's children are skipped.
    if (type == VEXO_CHILD_ACTIONS && root != g && is_kind(root, VEXO_NODE_GROUP)) {
        for (node *c = root->u.grp->next_child; c != root; c = c->next_sibling)
            if (is_kind(c, VEXO_NODE_ACTION) && c->u.act->scope == 1)
                put(c);
    }
    *count = k;
    return room != 0 && k > room ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_node_description(node_tag_t tag, VEXO_node_info *node_info)
{
    backend_rebuild_if_stale();
    reset_status();
    node *t = vexo_resolve_link(get_node(tag));
    if (!t || !node_info)
        return VEXO_STATUS_FAILURE;
    node_info->node_type = static_cast<char>(t->node_type);
    // The description is cut to the field's size, and an absent one becomes empty.
    snprintf(node_info->node_desc, sizeof node_info->node_desc, "%s", t->node_desc ? t->node_desc : "");
    // Type, minimum and maximum are filled only for properties. For any other kind these fields
    // keep whatever the caller left in them.
    if (is_kind(t, VEXO_NODE_PROPERTY)) {
        node_info->data_type = t->u.prop->datatype;
        node_info->minval = static_cast<int32_t>(t->u.prop->minval);
        node_info->maxval = static_cast<int32_t>(t->u.prop->maxval);
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_param_info(node_tag_t tag, VEXO_param_info *param_info)
{
    backend_rebuild_if_stale();
    reset_status();
    node *n = get_node(tag);
    if (!n || !param_info || !kind_or_link(n, VEXO_NODE_ACTION))
        return VEXO_STATUS_FAILURE;
    node *t = vexo_resolve_link(n);
    if (!is_kind(t, VEXO_NODE_ACTION))
        return VEXO_STATUS_FAILURE;
    *param_info = t->u.act->p;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_valid_instances(node_tag_t parent, char *name, int *instance_array, int *count)
{
    backend_rebuild_if_stale();
    reset_status();
    node *p = get_node(parent);
    if (!name || !instance_array || !count || !p || !group_or_link(p))
        return VEXO_STATUS_FAILURE;
    node *g = as_group(p);
    if (!g)
        return VEXO_STATUS_FAILURE;
    *count = 0;
    node *i = get_first_instance(g, name);
    // The first instance's max_instance bounds the walk, so instance_array must hold that many
    // entries. With no instance, the call succeeds with *count 0.
    int limit = i ? i->u.grp->multi_instance->max_instance : 0;
    for (; i && vexo_is_instance(i) && *count < limit; i = i->u.grp->multi_instance->next_instance)
        instance_array[(*count)++] = i->u.grp->multi_instance->instance;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_persistent_nodes(node_tag_t *gtags, int *count)
{
    backend_rebuild_if_stale();
    reset_status();
    if (!gtags || !count)
        return VEXO_STATUS_FAILURE;
    // A negative count is refused as too small an array. Any other count succeeds with no nodes.
    if (*count < 0)
        return VEXO_STATUS_SMALL_ARRAY;
    *count = 0; // nothing is kept across starts
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_persistence_info(node_tag_t tag, VEXO_persistency_info *pinfo)
{
    backend_rebuild_if_stale();
    reset_status();
    node *n = get_node(tag);
    if (!n || !pinfo || !group_or_link(n) || !n->u.data)
        return VEXO_STATUS_FAILURE;
    const persistency &ps =
        n->node_type == VEXO_NODE_GROUP ? n->u.grp->persistency_info : n->u.symlink->persistency_info;
    // A zero priority or a missing action means the node has nothing to report.
    if (ps.priority == 0 || !ps.action)
        return VEXO_STATUS_FAILURE;
    pinfo->action = ps.action->node_tag;
    pinfo->context = ps.context ? ps.context->node_tag : VEXO_NO_TAG;
    for (int i = 0; i < VEXO_MAX_PARAMS; ++i)
        snprintf(pinfo->params[i], VEXO_VALUE_SIZE, "%.*s", VEXO_VALUE_SIZE - 1, ps.params[i]);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t VEXO_get_last_status(VEXO_status_t *status_code, char *status_string)
{
    // The stored status is read, not reset, and this call always succeeds.
    vexo_get_last_status(status_code, status_string);
    return VEXO_STATUS_SUCCESS;
}
