/*
 * Makes and checks character device nodes.
 */
#include "support/device_node.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace hlvdtest {

bool make_null_device(const std::string &path, mode_t mode)
{
    // Major 1, minor 3 is the null device; chmod follows because the umask cuts the mode mknod
    // gets.
    return mknod(path.c_str(), S_IFCHR | mode, makedev(1, 3)) == 0 && chmod(path.c_str(), mode) == 0;
}

int char_device_mode(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

} // namespace hlvdtest
