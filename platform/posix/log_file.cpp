// SPDX-License-Identifier: MIT
// The log file operations on Linux. A name's folder is opened as a path only (O_PATH, nothing of
// it is read) by openat2, which follows symbolic links but refuses the kernel's descriptor links;
// the file is then looked at and opened relative to that descriptor, by its last component, never
// through a link. The exclusion between writers is an exclusive, non-blocking flock taken right
// after opening: it belongs to the open file description, so two threads of one process exclude
// each other as two processes do, and it is given up before the close, since a description that
// another process still refers to (one that lists /proc/<pid>/fd) outlives the close. Files are
// opened non-blocking so that a FIFO or a terminal can never hold the calling thread; a FIFO
// nobody reads fails at the open or at the write. What is refused as a log is decided in
// log_refusals.cpp.
//
// A record to an existing file takes eleven system calls, each for a rule (a plain append takes
// three):
//   openat2   the folder, held, so that what is judged is what the file is opened in
//   statx     the folder's identity, for the module folders and the allowed ones
//   statx     the file in it before any open: a link to follow, a device that acts when opened, a
//             FIFO, its identity, names and size
//   openat    the file, by its last component in the held folder, never through a link
//   flock     the exclusion between writers
//   statx     the file as it stands under the exclusion: its size, and again what it is
//   close     the folder
//   getrlimit whether a file-size limit could raise SIGXFSZ, which is then held back
//   write     the record
//   flock     the exclusion given up, which the close alone may not do at once
//   close     the file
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
#include <optional>
#include <string>
#include <system_error>

#include "platform/posix/log_refusals.h"
#include "platform/posix/paths.h"

namespace tevrak::platform {
namespace {

[[noreturn]] void ThrowSystemError(int error, const char* what) {
  throw std::system_error(error, std::system_category(), what);
}
[[noreturn]] void ThrowSystemError(const char* what) { ThrowSystemError(errno, what); }

int Descriptor(const LogFile& file) { return static_cast<int>(file.handle); }

// Without O_TRUNC and O_EXCL: an existing file, also one made by another writer since, is opened
// as it stands. Read and write, so that the end of a regular file can be read under the
// exclusion; a file that can be opened only for writing is opened so. O_NOFOLLOW: the file is
// opened by its last component in its held folder, and a link put there since it was looked at is
// not followed.
constexpr int kOpenFlags = O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// openat2 reports EAGAIN for a resolution that raced with a change elsewhere in the tree; it is
// tried again, a bounded number of times.
constexpr int kResolutionTries = 100;

// The kernel headers name the call: a C library older than 2.32 has no SYS_openat2.
long Openat2(int base, const char* name, std::uint64_t flags, std::uint64_t resolve) {
  open_how how{};
  how.flags = flags;
  how.resolve = resolve;
  long opened = -1;
  for (int tries = 0; tries < kResolutionTries; ++tries) {
    opened = syscall(__NR_openat2, base, name, &how, sizeof how);
    if (opened >= 0 || errno != EAGAIN) break;
  }
  return opened;
}

// The folder `text` names, seen from `base`, opened as a path only: symbolic links are followed,
// the kernel's descriptor links are not. Without openat2 (kernels before 5.6, qemu-user) it is
// opened plainly and `withoutOpenat2` is set: the caller checks the name's links beforehand.
int OpenFolder(int base, const char* text, bool& withoutOpenat2) {
  constexpr std::uint64_t kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  const long opened = Openat2(base, text, kFlags, RESOLVE_NO_MAGICLINKS);
  if (opened >= 0) return static_cast<int>(opened);
  const int error = errno;
  if (error == ENOSYS) {
    withoutOpenat2 = true;
    const int folder = openat(base, text, static_cast<int>(kFlags));
    if (folder < 0) ThrowSystemError("open");
    return folder;
  }
  // A loop of links fails again without the refusal of descriptor links; a descriptor link opens.
  if (error == ELOOP) {
    const long through = Openat2(base, text, kFlags, 0);
    if (through >= 0) {
      close(static_cast<int>(through));
      ThrowSystemError(ELOOP, posix::kDescriptorLinkReason);
    }
  }
  ThrowSystemError(error, "open");
}

// Whether the link `entry` of the open `folder` is one of the kernel's descriptor links, which
// live in its process trees only.
bool IsDescriptorLink(int folder, std::uint32_t deviceMajor, const std::string& entry) {
  if (!posix::InKernelTree(folder, deviceMajor)) return false;
  const long opened = Openat2(folder, entry.c_str(), O_PATH | O_CLOEXEC, RESOLVE_NO_MAGICLINKS);
  if (opened >= 0) close(static_cast<int>(opened));
  return opened < 0 && (errno == ELOOP || errno == ENOSYS);
}

constexpr unsigned kStatusMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK;

// One statx serves the type, the size, the identity and the device numbers; ext4 serves it at a
// fraction of a full fstat.
void StatusOf(int descriptor, struct statx& status) {
  if (statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kStatusMask, &status) != 0)
    ThrowSystemError("statx");
}

FileIdentity IdentityOfStatus(const struct statx& status) {
  return {(std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor, status.stx_ino};
}

bool SameFile(const struct statx& a, const struct statx& b) { return IdentityOfStatus(a) == IdentityOfStatus(b); }

// A socket found in a folder is a Unix socket's name (which no open serves); one met as a
// descriptor is told by its domain.
TargetKind KindOf(const struct statx& status, int descriptor = -1) {
  const mode_t mode = status.stx_mode;
  if (S_ISREG(mode)) return TargetKind::RegularFile;
  if (S_ISFIFO(mode)) return TargetKind::Pipe;
  if (S_ISCHR(mode)) return TargetKind::CharacterDevice;
  if (S_ISDIR(mode)) return TargetKind::Folder;
  if (S_ISBLK(mode)) return TargetKind::BlockDevice;
  if (S_ISSOCK(mode)) {
    if (descriptor < 0) return TargetKind::LocalSocket;
    int domain = 0;
    socklen_t length = sizeof domain;
    if (getsockopt(descriptor, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return TargetKind::Unknown;
    return domain == AF_UNIX ? TargetKind::LocalSocket : TargetKind::NetworkSocket;
  }
  return TargetKind::Unknown;
}

TargetFacts FactsOf(const struct statx& status, int descriptor = -1) {
  return {KindOf(status, descriptor), IdentityOfStatus(status), status.stx_nlink,
          S_ISREG(status.stx_mode) ? status.stx_size : 0};
}

void RefuseIf(const char* reason) {
  if (reason != nullptr) ThrowSystemError(EPERM, reason);
}

// Where a regular file ended after this thread's last whole record to it. A file found as it was
// then (the same file, the same size) still ends in that record's CR LF and need not be read.
struct FileEnd {
  std::uint32_t deviceMajor = 0;
  std::uint32_t deviceMinor = 0;
  std::uint64_t node = 0;
  std::uint64_t size = 0;
  bool operator==(const FileEnd&) const = default;
};
thread_local FileEnd lastRecordEnd;
thread_local int lastOpened = -1;  // the descriptor that `lastOpenedEnd` describes
thread_local FileEnd lastOpenedEnd;

FileEnd EndOf(const struct statx& status) {
  return {status.stx_dev_major, status.stx_dev_minor, status.stx_ino, status.stx_size};
}

// Whether a regular file of `size` bytes, open for reading, ends anything but a line: its last
// byte is no line feed (CR LF and a bare LF both end a line). A tail that cannot be read counts as
// a line's end, as a file open for writing only does.
bool EndsMidLine(int descriptor, std::uint64_t size) {
  if (size == 0) return false;
  char last = '\n';
  if (pread(descriptor, &last, 1, static_cast<off_t>(size - 1)) != 1) return false;
  return last != '\n';
}

// The exclusion, waiting up to `wait` for another writer to give it up, then the file's status as
// it stands under it, into `status`. The wait is a series of short pauses, growing to 5 ms: flock has no
// deadline of its own.
void LockStatus(int descriptor, std::chrono::milliseconds wait, struct statx& status) {
  std::optional<Deadline> deadline;
  for (auto pause = std::chrono::microseconds(100);; pause = std::min(pause * 2, std::chrono::microseconds(5000))) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || wait.count() == 0) ThrowSystemError("flock");
    const auto now = std::chrono::steady_clock::now();
    if (!deadline) deadline = now + wait;
    if (now >= *deadline) ThrowSystemError("flock");
    const auto left = std::chrono::ceil<std::chrono::microseconds>(*deadline - now);
    const auto nap = std::min(pause, left);
    const timespec time{0, static_cast<long>(nap.count()) * 1000};
    nanosleep(&time, nullptr);
  }
  StatusOf(descriptor, status);
}

// The file `entry` of the held `folder`, opened with `access`.
int OpenEntry(int folder, const std::string& entry, int access) {
  return openat(folder, entry.c_str(), kOpenFlags | access, 0666);
}

// A FIFO open for reading too is its own reader: the line would vanish with the descriptor while
// the call reports success. So a FIFO is opened again for writing only before the first
// descriptor is let go: a reader that waits in its open still finds a writer, and with no other
// reader the write fails (EPIPE) as the open would have. `descriptor` is closed in every case;
// the result is the new one, or -1 with errno set.
int ReopenedWriteOnly(int descriptor, const struct statx& status, int folder, const std::string& entry) {
  const int writer = OpenEntry(folder, entry, O_WRONLY);
  const int error = errno;
  close(descriptor);
  errno = error;
  if (writer < 0) return -1;
  struct statx reopened {};
  if (statx(writer, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &reopened) != 0 || !SameFile(reopened, status)) {
    close(writer);
    errno = ESTALE;  // the name leads to another file by now
    return -1;
  }
  return writer;
}

// The signals a write to this target can raise, held back while it is written: SIGPIPE from a
// pipe nobody reads any more (sockets are written with MSG_NOSIGNAL), SIGXFSZ from a regular
// file that reaches the process's file-size limit. A regular file needs no guard while there is
// no limit, which is the common case and saves two system calls.
sigset_t SignalsRaisedBy(const LogFile& file) {
  sigset_t signals;
  sigemptyset(&signals);
  if (file.facts.kind == TargetKind::Pipe) sigaddset(&signals, SIGPIPE);
  if (file.facts.kind == TargetKind::RegularFile) {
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
  if (file.facts.kind == TargetKind::LocalSocket)
    return send(Descriptor(file), bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  return write(Descriptor(file), bytes, count);
}

std::string ReadLinkAt(int folder, const std::string& entry) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlinkat(folder, entry.c_str(), target.data(), target.size());
  if (length < 0) ThrowSystemError("readlink");
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// The file `entry` of the open `folder`, looked at before it is opened, its link not followed;
// false when there is none yet.
bool StatusInFolder(int folder, const std::string& entry, struct statx& status) {
  if (statx(folder, entry.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kStatusMask, &status) == 0) return true;
  if (errno != ENOENT) ThrowSystemError("statx");
  return false;
}

posix::Target TargetOf(int descriptor, const struct statx& status, const struct statx* file, bool standardOutput) {
  return {descriptor, status.stx_dev_major, file, standardOutput};
}

// As many links as the kernel follows in one resolution.
constexpr int kMostLinks = 40;

}  // namespace

LogName NameToOpen(const std::string& name) { return {name, {}, false, false}; }

// Each round opens the folder of `path`, seen from `base` (the folder of the link that led here),
// and looks at the file in it. A link in the file's place is read and its target resolved the
// same way, from the link's own folder.
LogFolder OpenLogFolder(const LogName& name) {
  std::string linked;  // the target of the last link met, once there is one
  const std::string* path = &name.path;
  int base = AT_FDCWD;
  bool withoutOpenat2 = false;
  for (int links = 0;; ++links) {
    const std::size_t slash = path->find_last_of('/');
    LogFolder result;
    result.entry = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (result.entry.empty() || result.entry == "." || result.entry == "..") {
      if (base != AT_FDCWD) close(base);
      ThrowSystemError(EISDIR, "open");
    }
    // The folder's part of the name: "." for a bare name, "/" for one in the root.
    const std::string folderText = slash == std::string::npos ? "." : path->substr(0, std::max<std::size_t>(slash, 1));
    int folder = -1;
    try {
      folder = OpenFolder(base, folderText.c_str(), withoutOpenat2);
    } catch (...) {
      if (base != AT_FDCWD) close(base);
      throw;
    }
    if (base != AT_FDCWD) close(base);
    result.handle = folder;
    try {
      if (withoutOpenat2 && links == 0 && posix::ReachesThroughKernelLink(name.path.c_str()))
        ThrowSystemError(ELOOP, posix::kDescriptorLinkReason);
      struct statx status;
      StatusOf(folder, status);
      struct statx found;
      const bool exists = StatusInFolder(folder, result.entry, found);
      if (exists && S_ISLNK(found.stx_mode)) {
        if (links == kMostLinks) ThrowSystemError(ELOOP, "open");
        if (IsDescriptorLink(folder, status.stx_dev_major, result.entry))
          ThrowSystemError(ELOOP, posix::kDescriptorLinkReason);
        linked = ReadLinkAt(folder, result.entry);
        path = &linked;
        base = folder;
        continue;
      }
      RefuseIf(posix::RefusalOf(TargetOf(folder, status, exists ? &found : nullptr, false)));
      result.identity = IdentityOfStatus(status);
      if (exists) result.found = FactsOf(found);
      return result;
    } catch (...) {
      close(folder);
      throw;
    }
  }
}

// The path the kernel keeps for the open folder, checked to lead to that same folder still (not
// one renamed or removed since, nor one of another root).
std::string FinalPathOf(const LogFolder& folder) {
  const std::string link = "/proc/self/fd/" + std::to_string(folder.handle);
  const std::string path = ReadLinkAt(AT_FDCWD, link);
  struct statx status {};
  if (path.empty() || path.front() != '/' ||
      statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_INO, &status) != 0 ||
      !(IdentityOfStatus(status) == folder.identity))
    ThrowSystemError(ESTALE, "the open folder's path");
  return path;
}

void CloseLogFolder(LogFolder& folder) noexcept {
  if (folder.handle >= 0) close(static_cast<int>(folder.handle));
  folder.handle = -1;
}

LogFile OpenLogFile(const LogFolder& folder, std::chrono::milliseconds wait) {
  const int held = static_cast<int>(folder.handle);
  const bool fifo = folder.found && folder.found->kind == TargetKind::Pipe;
  int descriptor = fifo ? -1 : OpenEntry(held, folder.entry, O_RDWR);
  bool readable = descriptor >= 0;
  if (fifo || (!readable && (errno == EACCES || errno == EPERM))) descriptor = OpenEntry(held, folder.entry, O_WRONLY);
  if (descriptor < 0) ThrowSystemError("open");
  LogFile file;
  file.handle = descriptor;
  try {
    struct statx status;
    LockStatus(descriptor, wait, status);
    if (readable && S_ISFIFO(status.stx_mode)) {
      readable = false;
      file.handle = -1;
      descriptor = ReopenedWriteOnly(descriptor, status, held, folder.entry);
      if (descriptor < 0) ThrowSystemError("open");
      file.handle = descriptor;
      LockStatus(descriptor, wait, status);
    }
    RefuseIf(posix::RefusalOf(TargetOf(descriptor, status, &status, false)));
    file.facts = FactsOf(status, descriptor);
    if (file.facts.kind == TargetKind::RegularFile) {
      lastOpened = descriptor;
      lastOpenedEnd = EndOf(status);
      file.startsMidLine = readable && lastOpenedEnd != lastRecordEnd && EndsMidLine(descriptor, status.stx_size);
    }
  } catch (...) {
    if (file.handle >= 0) close(Descriptor(file));
    throw;
  }
  return file;
}

LogFile OpenLogStream(const LogName&) { ThrowSystemError(ENOTSUP, "a stream name"); }

LogFile OpenStandardOutput() {
  struct statx status;
  StatusOf(STDOUT_FILENO, status);
  RefuseIf(posix::RefusalOf(TargetOf(STDOUT_FILENO, status, &status, true)));
  LogFile file;
  file.handle = STDOUT_FILENO;
  file.borrowed = true;
  file.facts = FactsOf(status, STDOUT_FILENO);
  return file;
}

void WriteRecord(const LogFile& file, const char* bytes, std::size_t count, Deadline deadline) {
  const SignalGuard guard(SignalsRaisedBy(file));
  const bool endsLine = count >= 2 && bytes[count - 2] == '\r' && bytes[count - 1] == '\n';
  FileEnd end = lastOpenedEnd;
  end.size += count;
  if (file.facts.kind == TargetKind::Pipe) WaitForRoom(Descriptor(file), count, deadline);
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
  if (file.facts.kind == TargetKind::RegularFile && !file.borrowed && Descriptor(file) == lastOpened && endsLine)
    lastRecordEnd = end;
}

// The exclusion is still held, so no writer that keeps it can have added anything since.
void CutBack(const LogFile& file) noexcept {
  if (file.borrowed || file.facts.kind != TargetKind::RegularFile) return;
  while (ftruncate(Descriptor(file), static_cast<off_t>(file.facts.size)) != 0 && errno == EINTR) {
  }
}

// The exclusion is given up first: a process that lists /proc/<pid>/fd holds the open file
// description for a moment after the close, and its lock with it, which the next call would meet
// as another writer. close releases the descriptor even when it reports an error (EINTR
// included, on Linux), so it is never retried.
void CloseLogFile(LogFile& file) {
  const int descriptor = Descriptor(file);
  const bool borrowed = file.borrowed;
  file = {};
  if (borrowed) return;
  flock(descriptor, LOCK_UN);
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

std::optional<FileIdentity> IdentityOf(const std::string& path) noexcept {
  struct statx status {};
  if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_INO, &status) != 0) return std::nullopt;
  return IdentityOfStatus(status);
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
