// Opening a file of the host that the library keeps (a persistence, record
// or configuration file, its own logs): only a regular file is used, and the
// open never waits. A FIFO would hold an open until someone comes to its
// other end, a device answers as its driver likes; whatever stands at the
// name, the call goes on.
//
// What stands at the name is looked at before it is opened (so a device or
// a FIFO is never opened at all) and again through the open file, with
// O_NONBLOCK, O_NOCTTY and O_CLOEXEC, in case the name changed between. The
// descriptor handed back waits again on reads and writes as usual.
//
// A path a caller names (a debug log, a dump or output file, an image named
// in a call) is the caller's choice: host_file_fopen_named opens whatever
// stands there, as fopen would, and still never waits on the open.
//
// A mode is changed only through a descriptor of a regular file opened
// here, and a directory's only when it is one, no link followed.
//
// Not for the devices the product opens on purpose (the drivers' legacy
// devices): they are no host files in this sense.
#ifndef HLVD_OS_HOST_FILE_H
#define HLVD_OS_HOST_FILE_H

#include <cstdio>

#include <sys/types.h>

// Failures no errno names (no errno is negative): a name that stands for
// something other than a regular file or a directory (a FIFO, socket or
// device), and, for a caller to whom only nothing at all at a name is a
// missing file, a link there that leads nowhere.
enum : int { HOST_FILE_NOT_REGULAR = -1, HOST_FILE_DANGLING = -2 };

// Opens `path` with open(2) `flags` (with O_CREAT a missing file is made
// with `mode`, under the umask). 0 with the descriptor in *fd, or why not:
// an errno (ENOENT only when nothing stands at the name, or a link there
// leads nowhere, and O_CREAT was not given), EISDIR for a directory, or
// HOST_FILE_NOT_REGULAR.
int host_file_open(const char *path, int flags, mode_t mode, int *fd);

// The same as a stream, `mode` as fopen's (host_file_fopen_named). Null on
// failure, with its code in *err when given and in errno (EINVAL for
// HOST_FILE_NOT_REGULAR).
FILE *host_file_fopen(const char *path, const char *mode, int *err = nullptr);

// A path a caller named, opened as fopen(path, mode) would open it, whatever
// stands there (a regular file, a terminal, a device, a pipe), but without
// waiting: a FIFO without a reader fails at once (ENXIO) for a writer, also
// one that would read it too, and a reader of a FIFO does not wait for a
// writer. The stream waits on reads and writes as usual. Null on failure,
// with errno set.
FILE *host_file_fopen_named(const char *path, const char *mode);

// Sets the permission bits of the regular file at `path` to `mode` through
// a descriptor of it (fchmod), so nothing else that stands or comes to
// stand at the name is changed. `flags` adds to the open: O_NOFOLLOW leaves
// a link at the name and its target alone (ELOOP). 0, or why not, as
// host_file_open answers (the file must be readable).
int host_file_set_mode(const char *path, int flags, mode_t mode);

// Sets the permission bits of the regular file open at `fd`, which was
// opened by `path`. A mode that lets anyone but the owner in is set only when
// that file stands at the name itself: one reached through a link (or no
// longer at the name) keeps its mode (ELOOP), so a private file a link leads
// to stays private. 0, or an errno.
int host_file_set_open_mode(const char *path, int fd, mode_t mode);

// Sets the permission bits of the directory at `path`, never through a
// link at the name. 0, or an errno (ENOTDIR when no directory stands there,
// a link included).
int host_dir_set_mode(const char *path, mode_t mode);

// A failure's text: "not a regular file", "a link that leads nowhere", or
// strerror's.
const char *host_file_error_text(int err);

// Whether a link stands at `path` whose chain ends at nothing: an open that
// follows it answers ENOENT, though the name is taken.
bool host_file_dangling(const char *path);

// What stands at `path` when it is no regular file (a link is followed):
// "directory", "fifo", "socket", "device", or "loop" for a link that leads
// back into links without end; null for a regular file, or when nothing
// stands there or it cannot be looked at.
const char *host_file_odd_kind(const char *path);

// Moves what stands at `path` beside itself, as "<name>.not-regular-<kind>"
// (then ".1", ".2"… after it when that name is taken; nothing that stands is
// ever replaced). 0 with the new name in `aside` (`aside_size` bytes), or
// an errno.
int host_file_set_aside(const char *path, const char *kind, char *aside, size_t aside_size);

#endif
