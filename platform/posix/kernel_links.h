// The kernel's own file trees, which are never a log: /proc, /sys and the control file systems
// mounted under them, and the descriptor links of /proc/<pid>/fd that lead from there to the
// files a process holds open.
#pragma once

#include <sys/statfs.h>

namespace tevrak::platform {

// Whether a file system of this type (statfs's f_type) is one of the kernel's trees.
bool IsKernelTree(__fsword_t type) noexcept;

// Whether resolving `name` follows a link that lives in one of the kernel's trees: the folder
// that holds the final file, after each symbolic link, is such a tree. For kernels without
// openat2 and its RESOLVE_NO_MAGICLINKS. A name that cannot be resolved does not; the open that
// follows reports it.
bool ReachesThroughKernelLink(const char* name) noexcept;

}  // namespace tevrak::platform
