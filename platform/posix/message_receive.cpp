// SPDX-License-Identifier: MIT
// Receiving on POSIX: the class's abstract socket is bound and listened on; each sender
// connects, writes one frame and waits for the reply. Senders are served one at a time, and one
// that stalls mid-frame is dropped after kStallLimit.
#include "platform/message_receive.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/posix/class_socket.h"

namespace tevrak::platform {
namespace {

constexpr int kStallLimitSeconds = 10;
// Larger frames are refused rather than allocated: no sender of ours writes one.
constexpr std::uint32_t kLargestText = 64u << 20;

[[noreturn]] void ThrowSystemError(int error, const char* what) {
  throw std::system_error(error, std::system_category(), what);
}

bool ReceiveAll(int socket, void* into, std::size_t count) {
  auto* bytes = static_cast<char*>(into);
  while (count > 0) {
    const ssize_t received = recv(socket, bytes, count, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    bytes += received;
    count -= static_cast<std::size_t>(received);
  }
  return true;
}

bool SendAll(int socket, const void* from, std::size_t count) {
  const auto* bytes = static_cast<const char*>(from);
  while (count > 0) {
    const ssize_t sent = send(socket, bytes, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads one frame from a sender and answers it; a broken or oversized frame just ends the
// connection. Returns whether to keep serving.
bool ServeConnection(int connection, const MessageHandler& handler) {
  const timeval stallLimit{kStallLimitSeconds, 0};
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &stallLimit, sizeof stallLimit);
  setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &stallLimit, sizeof stallLimit);
  unsigned char header[posix::kFrameHeaderBytes];
  if (!ReceiveAll(connection, header, sizeof header)) return true;
  const std::uint32_t byteCount = posix::GetLittleEndian(header + 8);
  if (byteCount > kLargestText) return true;
  std::string bytes(byteCount, '\0');
  if (!ReceiveAll(connection, bytes.data(), bytes.size())) return true;

  const CopyDataMessage message{static_cast<std::int32_t>(posix::GetLittleEndian(header)),
                                posix::GetLittleEndian(header + 4), bytes};
  const Reply reply = handler(message);
  unsigned char answer[posix::kReplyBytes];
  posix::PutLittleEndian(static_cast<std::uint32_t>(reply.value), answer);
  SendAll(connection, answer, sizeof answer);
  return reply.keepServing;
}

}  // namespace

ReceiverBinding BindClass(const std::string& className) {
  const auto address = posix::AddressOfClass(className);
  if (!address) ThrowSystemError(ENAMETOOLONG, "class name is empty or longer than 100 bytes");
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) ThrowSystemError(errno, "socket");
  if (bind(socket, reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
    const int error = errno;
    close(socket);
    if (error == EADDRINUSE) throw ClassTaken("class '" + className + "' is already held by another receiver");
    ThrowSystemError(error, "bind");
  }
  if (listen(socket, SOMAXCONN) != 0) {
    const int error = errno;
    close(socket);
    ThrowSystemError(error, "listen");
  }
  return {getpid(), socket};
}

void ReleaseBinding(ReceiverBinding& binding) noexcept {
  if (binding.link >= 0) close(static_cast<int>(binding.link));
  binding = {};
}

void Serve(ReceiverBinding& binding, const MessageHandler& handler) {
  const int listener = static_cast<int>(binding.link);
  struct Release {
    ReceiverBinding& binding;
    ~Release() { ReleaseBinding(binding); }
  } release{binding};

  for (bool keepServing = true; keepServing;) {
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      ThrowSystemError(errno, "accept");
    }
    try {
      keepServing = ServeConnection(connection, handler);
    } catch (...) {
      close(connection);
      throw;
    }
    close(connection);
  }
}

}  // namespace tevrak::platform
