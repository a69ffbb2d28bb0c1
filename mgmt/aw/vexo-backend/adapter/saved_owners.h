// Which adapter the lines of the saved iSCSI files belong to. A line's key
// names its adapter "Arcwright<N>"; N is the adapter's file number, which
// stays with the adapter whatever instance number a later start gives it.
// The owner file beside the saved targets file records one file number per
// line, "Arcwright<N>,<identity>": the identity is the adapter's lock key,
// encoded as the records of unfinished adds carry it.
//
// The back end's start gives the file numbers before any saved line is read,
// reading and rewriting the owner file under its lock (so two processes that
// build the tree at once cannot give one number twice): each adapter with an
// iSCSI function takes the number its identity has recorded; an identity
// without a record takes its instance number when no identity holds that
// number, else the lowest number none holds, and the new records are written.
// A number whose adapter is absent is given to none: its lines stay as they
// are and are shown nowhere. The lines of a version that kept no owner file
// go to the adapter whose instance number they carry at the first start, as
// they did then.
//
// An adapter without a file number (its identity cannot be read or is
// another present adapter's, or the owner file cannot be read or its record
// written) has no saved lines: none is shown, and a target action fails
// with a status that says why.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_SAVED_OWNERS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_SAVED_OWNERS_H

#include <cstddef>
#include <string>
#include <vector>

#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/vexo/core/hm_types.h"

#define VEXO_SAVED_OWNERS_FILE "/etc/config/TAQ/vexo/saveown.txt"
// A longer owner file is refused as too large (EFBIG) before it is read. It
// holds fewer records than the highest number, so a number always remains.
#define VEXO_OWNERS_MAX_BYTES (256 * 1024)
#define VEXO_OWNERS_MAX_NUMBER 99999

// States of an iSCSI function's vexo_file_number (node_helpers.h).
#define VEXO_FILE_NUMBER_NONE 0        // none given
#define VEXO_FILE_NUMBER_GIVEN 1       // `number` is the adapter's
#define VEXO_FILE_NUMBER_NO_IDENTITY 2 // its lock key cannot be read or recorded
#define VEXO_FILE_NUMBER_SHARED 3      // another present adapter has the same lock key
#define VEXO_FILE_NUMBER_UNREAD 4      // the owner file cannot be read: `err` is why
#define VEXO_FILE_NUMBER_UNWRITTEN 5   // its new record cannot be written: `err` is why
// Set by the enumeration in the handle of an iSCSI function whose controller
// attributes came back short or failed: what its adapter's lock key would
// be read from is no identity.
#define VEXO_FILE_NUMBER_IDENTITY_UNREAD 6

// One adapter's claim to a file number at a start: its identity and
// instance number in, its number and whether its record is new out.
struct vexo_owner_claim {
    char identity[VEXO_FIELD_SIZE];
    int instance;
    int number;
    bool fresh;
};

// Gives each claim its number from an owner file's text of `size` bytes:
// the recorded one, else the instance number when no identity holds it,
// else the lowest number none holds (the identities of the claims are
// distinct). A line holds a record when it is "Arcwright<N>" (letter case
// ignored; N decimal, without leading zeros, at most VEXO_OWNERS_MAX_NUMBER),
// a comma and an identity of 1 to VEXO_FIELD_SIZE - 1 printable bytes other
// than space and comma, and no earlier line gave its number or identity.
// `out` gets the lines that hold a record, as they stand, then a record per
// claim that had none; true when there is such a claim (the file is to be
// written).
bool vexo_claim_file_numbers(const char *text, size_t size, std::vector<vexo_owner_claim> *claims, std::string *out);

// The start's step: gives each adapter with an iSCSI function its file
// number, kept in the handle of each of its iSCSI functions; the owner file
// is read once, and written under its lock only when a record is new. 0, or
// 1 when the owner file cannot be read or a new record written (the last
// status says why).
int vexo_give_file_numbers(void);

// "Arcwright<N>" of the file number of the adapter of the iSCSI function
// `n` is, or is below. 0, or 1 with the last status saying why it has none.
int vexo_file_key(node *n, char out[VEXO_FIELD_SIZE]);

#endif
