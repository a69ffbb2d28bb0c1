// Which adapter the lines of the saved iSCSI files belong to. A line's key
// names its adapter "Arcwright<N>"; N is the adapter's file number, which
// stays with the adapter whatever instance number a later start gives it.
// The owner file beside the saved targets file records one file number per
// line, "Arcwright<N>,<identity>": the identity is the adapter's lock key,
// encoded as the records of unfinished adds carry it.
//
// The back end's start gives the file numbers before any saved line is read:
// each adapter with an iSCSI function takes the number its identity has
// recorded. The file is read without a lock (its writers replace it whole)
// and written only when a record is new, then read again and rewritten under
// its lock, so two processes that build the tree at once cannot give one
// number twice, and a file that can be read but not written still serves.
//
// A new record is made only where it cannot hand one adapter's lines to
// another, and the saved files can be read: when no saved line carries a
// number that no record covers, or when every iSCSI function the driver
// lists has started and each such number is the instance number of one of
// their adapters. The adapter then takes its instance number when no record
// holds it, else the lowest number that neither a record nor a saved line
// holds (the lines of a version that kept no owner file thus go to the
// adapter whose instance number they carry, at the first start at which
// every adapter is there). A number whose adapter is absent is given to none:
// its lines stay as they are and are shown nowhere.
//
// Where the start cannot be sure whose lines a number holds, no adapter gets
// it: an owner file that is not records alone (an empty one included), or
// cannot be read whole (anything but a regular file at its name, a link that
// leads nowhere too), is left as it stands and gives no adapter a number
// until it is mended or removed by hand. Only nothing at all at its name is
// the first start of a version that kept none. An adapter without a file
// number has no saved lines: none is shown, and a target action fails with a
// status that says why.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_SAVED_OWNERS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_SAVED_OWNERS_H

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/vexo/core/hm_types.h"

#define VEXO_SAVED_OWNERS_FILE "/etc/config/TAQ/vexo/saveown.txt"
// A longer owner file is refused as too large (EFBIG) before it is read, and
// the start never writes one past it. It holds fewer records than the highest
// number, so a number always remains.
#define VEXO_OWNERS_MAX_BYTES (256 * 1024)
#define VEXO_OWNERS_MAX_NUMBER 99999

// States of an iSCSI function's vexo_file_number (node_helpers.h).
#define VEXO_FILE_NUMBER_NONE 0        // none given
#define VEXO_FILE_NUMBER_GIVEN 1       // `number` is the adapter's
#define VEXO_FILE_NUMBER_NO_IDENTITY 2 // its lock key cannot be read or recorded
#define VEXO_FILE_NUMBER_SHARED 3      // another present adapter has the same lock key
#define VEXO_FILE_NUMBER_UNREAD 4      // the owner file cannot be read: `err` is why
#define VEXO_FILE_NUMBER_UNWRITTEN 5   // its new record cannot be written: `err` is why
#define VEXO_FILE_NUMBER_UNSOUND 7 // the owner file holds a line that is no record
// It has no record, and a listed adapter has not started while saved lines
// carry numbers no record covers (or the saved files cannot be read: `err`).
#define VEXO_FILE_NUMBER_UNSURE 8
#define VEXO_FILE_NUMBER_FULL 9 // its new record would pass the file's bound
#define VEXO_FILE_NUMBER_EMPTY 10 // the owner file stands and holds no record
// It has no record, every listed adapter started, and saved lines carry a
// number that no record covers and no adapter here has as its instance
// number: an adapter gone from the machine may have written them.
#define VEXO_FILE_NUMBER_GONE 11

// One adapter's claim to a file number at a start: its identity and
// instance number in; its number (-1 for none), its state (one of the
// above) and whether its record is new out.
struct vexo_owner_claim {
    char identity[VEXO_FIELD_SIZE];
    int instance;
    int number;
    int state;
    bool fresh;
};

// What a claim without a record may do.
struct vexo_owner_rules {
    // Every iSCSI function the driver lists has started.
    bool all_started;
    // The instance numbers of the adapters with an iSCSI function there.
    const std::set<int> *instances;
    // The numbers the lines of the saved files carry; null when they could
    // not be read (no claim without a record then gets a number).
    const std::set<int> *line_numbers;
    // The file's bound: a record that would pass it is not made.
    size_t max_size;
};

// Results of vexo_claim_file_numbers.
#define VEXO_OWNERS_UNSOUND (-1) // the text is not records alone: no claim has a number
#define VEXO_OWNERS_KEPT 0       // no record is new
#define VEXO_OWNERS_WRITE 1      // `out` is the text with the new records after it

// Gives each claim its number from an owner file's text of `size` bytes
// (null: nothing stands at its name). The text holds records alone when it
// has lines, each ended by a newline and "Arcwright<N>" (letter case
// ignored; N decimal, without leading zeros, at most VEXO_OWNERS_MAX_NUMBER),
// a comma and an identity of 1 to VEXO_FIELD_SIZE - 1 printable bytes other
// than space and comma, and no two lines hold one number or one identity;
// otherwise no claim gets a number. A claim whose identity is recorded takes
// its number; the others (their identities distinct) take one only as
// `rules` allow, their instance number when no record holds it, else the
// lowest number that no record and no saved line holds, and only while their
// records keep the text within the bound.
int vexo_claim_file_numbers(const char *text, size_t size, std::vector<vexo_owner_claim> *claims,
                            const vexo_owner_rules &rules, std::string *out);

// The numbers "Arcwright<N>" of the first field of a saved file's lines
// (in the one form a record names them) into `numbers`. 0, or why the file
// cannot be read (an errno or HOST_FILE_NOT_REGULAR, stored as the last
// status); a missing file holds none.
int vexo_saved_line_numbers(const char *path, std::set<int> *numbers);

// The start's step: gives each adapter with an iSCSI function its file
// number, kept in the handle of each of its iSCSI functions. 0, or 1 when an
// adapter has none (the last status says why).
int vexo_give_file_numbers(void);

// "Arcwright<N>" of the file number of the adapter of the iSCSI function
// `n` is, or is below. 0, or 1 with the last status saying why it has none
// (logged).
int vexo_file_key(node *n, char out[VEXO_FIELD_SIZE]);
// Stores why that adapter has no file number as the last status, unlogged;
// false when it has one.
bool vexo_tell_no_file_number(node *n);
// Whether that adapter has a file number; nothing is stored.
bool vexo_has_file_number(node *n);

#endif
