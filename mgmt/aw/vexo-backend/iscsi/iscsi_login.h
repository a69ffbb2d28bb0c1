// The Login action of a Target: the portal, initiator name and ISID
// qualifier of a new session, the login sent in the order of CHAP and digest
// fallbacks the login options define, and the Session, Connection, LUN and
// ETO state built after it. Also the ISID qualifier rules every iSCSI
// action shares, and the login of a SendTargets discovery session.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_LOGIN_H
#define HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_LOGIN_H

#include <cstdint>
#include <vector>

#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl_records.h"
#include "mgmt/vexo/core/hm_types.h"

// Byte layout of the 1,420-byte login record, request and answer.
#define LOGIN_REQ_TARGET_NAME 0
#define LOGIN_REQ_IP_ADDRESS 224
#define LOGIN_REQ_TCP_PORT 248
#define LOGIN_REQ_SESSION_FLAGS 508
#define LOGIN_REQ_EXTENDED_TIMEOUT 520
#define LOGIN_REQ_ISID_QUALIFIER 524
#define LOGIN_REQ_LOGIN_OPTIONS 528
#define LOGIN_REQ_INITIATOR_NAME 1128
#define LOGIN_REQ_INITIATOR_ALIAS 1352
#define LOGIN_REQ_BTL_MAPPING 1384
#define LOGIN_NAME_SIZE 224
#define LOGIN_ALIAS_SIZE 32
#define LOGIN_RSP_SESSION_HANDLE 0
#define LOGIN_RSP_SESSION_STATUS 4
#define LOGIN_RSP_CONNECTION_HANDLE 8
#define LOGIN_RSP_LOGIN_OPTIONS 16

// Fills the IP_ADDRESS_FORMAT at `rec` from an address text; false when it
// is not one.
bool fill_ip(uint8_t *rec, const char *address);

// A port text as a TCP port; false when it is not one.
bool port_number(const char *text, uint16_t *port);

// Gives a portal typed by a user the one form that the parameter check, the
// comparisons with the tree and the saved files, the records and the
// commands all read alike: an IPv4 address as its four decimal numbers, an
// IPv6 one in its full form, a port (unless empty) as the decimal number the
// check read. A port the check and the command would read as two numbers
// ("0x0cbc", "03260") is refused as the check refuses a text that is no
// number: 0, or 1 with the last status VEXO_STATUS_INVALID_VALUE,
// "PortNumber: Invalid value.", and nothing changed.
VEXO_status_t vexo_portal_form(char ip[VEXO_VALUE_SIZE], char port[VEXO_VALUE_SIZE]);
// The two fields of a portal.
enum vexo_portal_part { VEXO_PORTAL_ADDRESS, VEXO_PORTAL_PORT };
// The value of an address or a port, as saved, typed or shown: an address
// in the form vexo_portal_form gives, a port as the decimal number the
// commands read from it (leading blanks, a '+' and leading zeros allowed, as
// an earlier version saved a port as it was typed). True when the text has
// such a value, which `out` then holds; else `out` holds the text as it is.
bool vexo_portal_value(vexo_portal_part part, const char *text, char out[VEXO_VALUE_SIZE]);
// Whether two addresses, or two ports, are one by value ("03260" is the port
// 3260); a text without a value compares as text, letter case ignored.
bool vexo_same_portal_value(vexo_portal_part part, const char *a, const char *b);
// Whether two portals, address and port, are one by value.
bool vexo_same_portal(const char *ip_a, const char *port_a, const char *ip_b, const char *port_b);
// True when the commands can carry the portal; a login to one they cannot
// was never sent.
bool vexo_portal_sendable(const char *ip, const char *port);

// The Login action of a Target; 0 or 1, the detail in the last status.
VEXO_status_t do_Login(node *context, node *action_node, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);

// Sends the prepared login `request` once per CHAP and digest choice of
// `login_options` (TargetLoginOptions of a Target, or the login options of
// a send-target portal) until one is accepted. `target_type` 1 is a target
// login (each attempt's persistent login is kept in step), 0 a discovery
// login. 0, a status code, or 1.
int VEXO_esx_login(node *action_node, node *login_options, LOGIN_TARGET_PARAMS *request,
                   char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], const char *initiator_name, int session_found,
                   int target_type);

// Chooses the qualifier of a login from the `isid` text; `isid_found` 1 and
// `session` set when a closed or failed session to that portal is reused.
// Without one, a saved boot login of that portal and initiator whose
// qualifier is otherwise unused is taken over with its qualifier; a given
// qualifier that another boot login of the target or an unfinished add of
// it holds is in use (71). 0, or 1 with the last status set where the
// choice is refused or a saved file cannot be read.
int VEXO_get_isid(node *target, const char *isid, const char *target_name, const char *initiator_name,
                  const char *address, const char *port, int *isid_found, int *qualifier, node **session);
// The ISID qualifier text of the tree ("%02x%02x") as a number; -1 when it
// is not one.
long qualifier_of(const char *text);
// 1 when a Session of the tree other than `except` holds the qualifier (low
// 16 bits), else 0.
int check_for_isid_existence(int qualifier, node *except = nullptr);
// The lowest qualifier in use for neither the target `name` of the
// LogicalHBA `lhba` nor the tree: a qualifier is in use while a Session of
// the tree holds it, or while the adapter may hold a boot login of that
// target with it (a saved persistent-login line of the target, or the
// record of an unfinished add of it, but for the records `settled`, whose
// logins were taken back). -1 when a saved file cannot be read (its status
// is the last), or with status 71 when every one is in use.
int vexo_free_qualifier(node *lhba, const char *name, const std::vector<vexo_unfinished_add> *settled = nullptr);

#endif
