// Which adapter the lines of the saved iSCSI files belong to. A line's key
// names its adapter "Arcwright<N>"; N is the adapter's file number, which
// stays with the adapter whatever instance number a later start gives it.
// The owner file beside the saved targets file records one file number per
// line, "Arcwright<N>,<identity>": the identity is the adapter's lock key,
// encoded as the records of unfinished adds carry it.
//
// The back end's start gives the file numbers, under the start lock and
// before any saved line is read: each adapter with an iSCSI function takes
// the number its identity has recorded; an identity without a record takes
// its instance number when no identity holds that number, else the lowest
// number none holds, and the new records are written. A number whose adapter
// is absent is given to none: its lines stay as they are and are shown
// nowhere. The lines of a version that kept no owner file go to the adapter
// whose instance number they carry at the first start, as they did then.
//
// An adapter without a file number (its identity cannot be read or is
// another present adapter's, or the owner file cannot be read or its record
// written) has no saved lines: none is shown, and a target action fails
// with a status that says why.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_SAVED_OWNERS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_SAVED_OWNERS_H

#include <cstddef>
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
#define VEXO_FILE_NUMBER_UNREAD 4      // the owner file cannot be read: `number` is why
#define VEXO_FILE_NUMBER_UNWRITTEN 5   // its new record cannot be written

struct vexo_saved_owner {
    int number;
    char identity[VEXO_FIELD_SIZE];
};

// The records of an owner file's text of `size` bytes. A line holds one when
// it is "Arcwright<N>" (letter case ignored; N decimal, without leading
// zeros, at most VEXO_OWNERS_MAX_NUMBER), a comma and an identity of 1 to
// VEXO_FIELD_SIZE - 1 printable bytes other than space and comma, and when no
// earlier line gave its number or identity. `unsound` (when given) counts
// the other lines that are not empty.
void vexo_parse_saved_owners(const char *text, size_t size, std::vector<vexo_saved_owner> *out, int *unsound);

// The owner file's records: 0 (a missing file holds none), or why it cannot
// be read (an errno, HOST_FILE_NOT_REGULAR, or EFBIG past
// VEXO_OWNERS_MAX_BYTES), also stored as the last status.
int vexo_read_saved_owners(std::vector<vexo_saved_owner> *out);

// Rewrites the owner file with `added` after the records it holds; the
// lines that hold none go. 0, or 1 with the file unchanged (the last status
// says why).
int vexo_add_saved_owners(const std::vector<vexo_saved_owner> &added);

// The start's step: gives each adapter with an iSCSI function its file
// number, kept in the handle of each of its iSCSI functions. 0, or 1 when
// the owner file cannot be read or a new record written (the last status
// says why). The owner file is read once.
int vexo_give_file_numbers(void);

// "Arcwright<N>" of the file number of the adapter of the iSCSI function
// `n` is, or is below. 0, or 1 with the last status saying why it has none.
int vexo_file_key(node *n, char out[VEXO_FIELD_SIZE]);

#endif
