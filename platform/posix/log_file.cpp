// The log file operations on Linux. The exclusion between writers is an exclusive, non-blocking
// flock taken right after opening: it belongs to the open file description, so two threads of
// one process exclude each other as two processes do. Files are opened non-blocking so that a
// FIFO or a terminal can never hold the calling thread; a FIFO nobody reads fails at the open.
#include "platform/log_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

#include "platform/posix/kernel_links.h"
#include "platform/posix/paths.h"

namespace tevrak::platform {
namespace {

[[noreturn]] void ThrowSystemError(int error, const char* what) {
  throw std::system_error(error, std::system_category(), what);
}
[[noreturn]] void ThrowSystemError(const char* what) { ThrowSystemError(errno, what); }

int Descriptor(const LogFile& file) { return static_cast<int>(file.handle); }

// Without O_TRUNC and O_EXCL: an existing file, also one made by another writer since, is opened
// as it stands. Write-only, because a FIFO open for reading too is its own reader: the line would
// vanish with the descriptor while the call reports success.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// openat2 refuses the descriptor links of /proc/<pid>/fd (and /dev/fd, which leads there) in the
// same call that opens the file. Kernels before 5.6 lack it: there the name is checked first. The
// kernel headers name the call: a C library older than 2.32 has no SYS_openat2.
int OpenRefusingKernelLinks(const char* name, bool noLinks) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(kOpenFlags);
  how.mode = 0666;
  how.resolve = RESOLVE_NO_MAGICLINKS | (noLinks ? RESOLVE_NO_SYMLINKS : 0);
  const long opened = syscall(__NR_openat2, AT_FDCWD, name, &how, sizeof how);
  if (opened >= 0 || errno != ENOSYS) return static_cast<int>(opened);
  if (ReachesThroughKernelLink(name)) {
    errno = ELOOP;
    return -1;
  }
  return open(name, kOpenFlags | (noLinks ? O_NOFOLLOW : 0), 0666);
}

// One statx serves the type and the size; ext4 serves it at a fraction of a full fstat.
struct statx StatusOf(int descriptor) {
  struct statx status {};
  if (statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE, &status) != 0)
    ThrowSystemError("statx");
  return status;
}

// The kernel's trees are all file systems without a device of their own, whose device numbers
// have major 0 (as tmpfs and overlays have too): only those need the fstatfs that tells them.
TargetKind KindOf(int descriptor, const struct statx& status) {
  if (status.stx_dev_major == 0) {
    struct statfs system {};
    if (fstatfs(descriptor, &system) != 0) return TargetKind::Unknown;
    if (IsKernelTree(system.f_type)) return TargetKind::KernelFile;
  }
  const mode_t mode = status.stx_mode;
  if (S_ISREG(mode)) return TargetKind::RegularFile;
  if (S_ISFIFO(mode)) return TargetKind::Pipe;
  if (S_ISCHR(mode)) return TargetKind::CharacterDevice;
  if (S_ISDIR(mode)) return TargetKind::Folder;
  if (S_ISBLK(mode)) return TargetKind::BlockDevice;
  if (S_ISSOCK(mode)) {
    int domain = 0;
    socklen_t length = sizeof domain;
    if (getsockopt(descriptor, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return TargetKind::Unknown;
    return domain == AF_UNIX ? TargetKind::LocalSocket : TargetKind::NetworkSocket;
  }
  return TargetKind::Unknown;
}

// The signals a write to this target can raise, held back while it is written: SIGPIPE from a
// pipe nobody reads any more (sockets are written with MSG_NOSIGNAL), SIGXFSZ from a regular
// file that reaches the process's file-size limit. A regular file needs no guard while there is
// no limit, which is the common case and saves two system calls.
sigset_t SignalsRaisedBy(const LogFile& file) {
  sigset_t signals;
  sigemptyset(&signals);
  if (file.kind == TargetKind::Pipe) sigaddset(&signals, SIGPIPE);
  if (file.kind == TargetKind::RegularFile) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) sigaddset(&signals, SIGXFSZ);
  }
  return signals;
}

// The signals stay blocked for this thread while it writes, and one these writes raised is taken
// back, so that it is a failed write and never a signal to the process. A thread that blocked one
// of them itself keeps what it gets, as with any write of its own.
struct SignalGuard {
  sigset_t held{};
  sigset_t previousMask{};
  bool active = false;

  explicit SignalGuard(const sigset_t& signals) : held(signals) {
    active = !sigisemptyset(&held);
    if (active) pthread_sigmask(SIG_BLOCK, &held, &previousMask);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  void TakeBackRaised(int signal) const {
    if (!active || sigismember(&held, signal) != 1 || sigismember(&previousMask, signal) == 1) return;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    const timespec noWait{};
    while (sigtimedwait(&one, nullptr, &noWait) == -1 && errno == EINTR) {
    }
  }
  ~SignalGuard() {
    if (active) pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  }
};

int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Waits until the descriptor takes bytes again; throws ETIMEDOUT at the deadline.
void WaitUntilWritable(int descriptor, Deadline deadline) {
  for (;;) {
    pollfd watched{descriptor, POLLOUT, 0};
    const int left = MillisecondsLeft(deadline);
    const int ready = poll(&watched, 1, left);
    if (ready > 0) return;  // writable, or an error the next write reports
    if (ready < 0 && errno != EINTR) ThrowSystemError("poll");
    if (ready == 0 && left == 0) ThrowSystemError(ETIMEDOUT, "write");
  }
}

// A write of at most PIPE_BUF bytes to a pipe is whole or refused; a longer one goes in as far
// as there is room. So a long record waits until the pipe holds room for all of it (a page
// spare, for the page its reader is part-way through), growing a pipe too small to ever hold
// it. Should the estimate be wrong, or another writer slip in, the rest follows as room appears.
void WaitForRoom(int descriptor, std::size_t count, Deadline deadline) {
  if (count <= PIPE_BUF) return WaitUntilWritable(descriptor, deadline);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  int capacity = fcntl(descriptor, F_GETPIPE_SZ);
  if (capacity < 0) return;
  if (static_cast<std::size_t>(capacity) < count + page && count + page <= INT_MAX) {
    const int grown = fcntl(descriptor, F_SETPIPE_SZ, static_cast<int>(count + page));
    if (grown > 0) capacity = grown;
  }
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
    int unread = 0;
    if (ioctl(descriptor, FIONREAD, &unread) != 0) return;
    if (unread == 0 || static_cast<std::size_t>(capacity - unread) >= count + page) return;
    pollfd watched{descriptor, POLLOUT, 0};
    if (poll(&watched, 1, 0) > 0 && (watched.revents & (POLLERR | POLLHUP)) != 0) return;  // the write reports it
    const int left = MillisecondsLeft(deadline);
    if (left == 0) ThrowSystemError(ETIMEDOUT, "write");
    poll(nullptr, 0, std::min(left, static_cast<int>(pause.count())));
  }
}

ssize_t WriteSome(const LogFile& file, const char* bytes, std::size_t count) {
  if (file.kind == TargetKind::LocalSocket) return send(Descriptor(file), bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  return write(Descriptor(file), bytes, count);
}

}  // namespace

LogFile OpenLogFile(const char* name, bool noLinks) {
  const int descriptor = OpenRefusingKernelLinks(name, noLinks);
  if (descriptor < 0) ThrowSystemError("open");
  LogFile file{descriptor, false};
  try {
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) ThrowSystemError("flock");
    const struct statx status = StatusOf(descriptor);
    file.kind = KindOf(descriptor, status);
    if (file.kind == TargetKind::RegularFile) file.sizeAtLock = status.stx_size;
  } catch (...) {
    close(descriptor);
    throw;
  }
  return file;
}

// A server closes the standard output it was started with, and descriptor 1 then goes to the
// next file it opens: a Firebird 3 server holds its lock file fb_init there. So a regular file
// counts as standard output only when it is open write-only, as a shell redirection opens it;
// the files a server works on (databases, lock files) are open for reading too.
LogFile OpenStandardOutput() {
  const struct statx status = StatusOf(STDOUT_FILENO);
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) ThrowSystemError("standard output");
  if (S_ISREG(status.stx_mode) && (flags & O_ACCMODE) != O_WRONLY) {
    ThrowSystemError(EBADF, "descriptor 1 is not a standard output");
  }
  LogFile file{STDOUT_FILENO, true};
  file.kind = KindOf(STDOUT_FILENO, status);
  return file;
}

void WriteRecord(const LogFile& file, const char* bytes, std::size_t count, Deadline deadline) {
  const SignalGuard guard(SignalsRaisedBy(file));
  if (file.kind == TargetKind::Pipe) WaitForRoom(Descriptor(file), count, deadline);
  while (count > 0) {
    const ssize_t written = WriteSome(file, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitUntilWritable(Descriptor(file), deadline);
      continue;
    }
    if (written <= 0) {
      const int error = written < 0 ? errno : EIO;
      if (error == EPIPE) guard.TakeBackRaised(SIGPIPE);
      if (error == EFBIG) guard.TakeBackRaised(SIGXFSZ);
      ThrowSystemError(error, "write");
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

// The exclusion is still held, so no writer that keeps it can have added anything since.
void CutBack(const LogFile& file) noexcept {
  if (file.borrowed || file.kind != TargetKind::RegularFile) return;
  while (ftruncate(Descriptor(file), static_cast<off_t>(file.sizeAtLock)) != 0 && errno == EINTR) {
  }
}

// close releases the descriptor even when it reports an error (EINTR included, on Linux), so it
// is never retried.
void CloseLogFile(LogFile& file) {
  const int descriptor = Descriptor(file);
  const bool borrowed = file.borrowed;
  file = {};
  if (borrowed) return;
  if (close(descriptor) != 0) ThrowSystemError("close");
}

std::string RealLogPath(const char* name) {
  if (auto real = posix::RealPath(name)) return *real;
  const auto [folder, last] = posix::SplitLast(name);
  if (last.empty() || last == "." || last == "..") ThrowSystemError(ENOENT, "realpath");
  const auto real = posix::RealPath(folder.c_str());
  if (!real) ThrowSystemError("realpath");
  return (*real == "/" ? *real : *real + "/") + last;
}

std::string ComparablePath(std::string path) { return path; }

char PathSeparator() noexcept { return '/'; }

std::string OwnModuleFolder() noexcept {
  try {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    const auto real = posix::RealPath(info.dli_fname);
    return real ? real->substr(0, real->find_last_of('/')) : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace tevrak::platform
