// The log file operations on POSIX. The exclusion between writers is an exclusive, non-blocking
// flock taken right after opening: it belongs to the open file description, so two threads of
// one process exclude each other as two processes do. Files are opened non-blocking so that a
// FIFO or a terminal can never hold the calling thread.
#include "platform/log_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tevrak::platform {
namespace {

[[noreturn]] void ThrowSystemError(const char* what) { throw std::system_error(errno, std::system_category(), what); }

int Descriptor(const LogFile& file) { return static_cast<int>(file.handle); }

constexpr int kOpenFlags = O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Takes the writer exclusion on a descriptor this call just opened, or closes it and throws.
LogFile ExcludeOtherWriters(int descriptor) {
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(descriptor);
    throw std::system_error(error, std::system_category(), "flock");
  }
  return {descriptor, false};
}

// SIGPIPE stays blocked for this thread while it writes, and one raised by these writes is
// taken back, so that a closed pipe is a failed write and never a signal to the process. A
// thread that blocked SIGPIPE itself keeps what it gets, as with any write of its own.
struct SigpipeBlock {
  sigset_t pipeOnly{};
  sigset_t previousMask{};

  SigpipeBlock() {
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previousMask);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  void TakeBackRaised() const {
    if (sigismember(&previousMask, SIGPIPE) == 1) return;
    const timespec noWait{};
    while (sigtimedwait(&pipeOnly, nullptr, &noWait) == -1 && errno == EINTR) {
    }
  }
  ~SigpipeBlock() { pthread_sigmask(SIG_SETMASK, &previousMask, nullptr); }
};

}  // namespace

bool IsExistingFile(const char* name) noexcept {
  struct stat status {};
  return stat(name, &status) == 0 && !S_ISDIR(status.st_mode);
}

// A FIFO open for reading too is its own reader, and the line would vanish with the descriptor
// while the call reports success: a FIFO is opened write-only, which fails while nobody reads it.
LogFile OpenExistingFile(const char* name) {
  int descriptor = open(name, O_RDWR | kOpenFlags);
  if (descriptor < 0) ThrowSystemError("open");
  struct stat status {};
  if (fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
    close(descriptor);
    descriptor = open(name, O_WRONLY | kOpenFlags);
    if (descriptor < 0) ThrowSystemError("open");
  }
  return ExcludeOtherWriters(descriptor);
}

// Without O_EXCL and O_TRUNC: a file that another writer made since the existence test is
// opened as it stands.
LogFile CreateNewFile(const char* name) {
  const int descriptor = open(name, O_WRONLY | O_CREAT | kOpenFlags, 0666);
  if (descriptor < 0) ThrowSystemError("create");
  return ExcludeOtherWriters(descriptor);
}

// A server closes the standard output it was started with, and descriptor 1 then goes to the
// next file it opens: a Firebird 3 server holds its lock file fb_init there. So a regular file
// counts as standard output only when it is open write-only, as a shell redirection opens it;
// the files a server works on (databases, lock files) are open for reading too.
LogFile OpenStandardOutput() {
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0) ThrowSystemError("standard output");
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) ThrowSystemError("standard output");
  if (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && (flags & O_ACCMODE) != O_WRONLY)) {
    throw std::system_error(EBADF, std::system_category(), "descriptor 1 is not a standard output");
  }
  return {STDOUT_FILENO, true};
}

std::uint64_t FileSize(const LogFile& file) {
  struct stat status {};
  if (fstat(Descriptor(file), &status) != 0) ThrowSystemError("fstat");
  return S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// Every descriptor opened here has O_APPEND: each write lands after the last byte at the moment
// it is made, which is more than a seek could promise.
void SeekToEnd(const LogFile&) {}

void WriteAll(const LogFile& file, const char* bytes, std::size_t count) {
  const SigpipeBlock block;
  while (count > 0) {
    const ssize_t written = write(Descriptor(file), bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : EIO;
      if (error == EPIPE) block.TakeBackRaised();
      throw std::system_error(error, std::system_category(), "write");
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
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

}  // namespace tevrak::platform
