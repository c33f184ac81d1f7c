// SPDX-License-Identifier: MIT
// Sending to a receiver on POSIX: connect to the class's abstract socket, read the receiver's
// process id from SO_PEERCRED, write one frame and wait for the 4-byte reply. The socket's own
// timeouts, set to what is left before the deadline ahead of each step, bound every wait (a Unix
// socket's connect waits no longer than its send timeout).
#include "platform/message_send.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/posix/class_socket.h"

namespace tevrak::platform {
namespace {

using posix::AddressOfClass;

[[noreturn]] void ThrowSystemError(int error, const char* what) {
  throw std::system_error(error, std::system_category(), what);
}

// Sets a socket timeout to the time left; throws once the deadline has passed (a zero timeout
// would mean no limit at all).
void LimitWaitTo(int socket, int option, Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) ThrowSystemError(ETIMEDOUT, "receiver wait");
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(left.count() / 1000000);
  limit.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
  if (setsockopt(socket, SOL_SOCKET, option, &limit, sizeof limit) != 0) ThrowSystemError(errno, "setsockopt");
}

int ConnectToClass(std::string_view className, Deadline deadline) {
  const auto address = AddressOfClass(className);
  if (!address) return -1;
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return -1;
  try {
    LimitWaitTo(socket, SO_SNDTIMEO, deadline);
    while (connect(socket, reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
      if (errno != EINTR) ThrowSystemError(errno, "connect");
      LimitWaitTo(socket, SO_SNDTIMEO, deadline);
    }
  } catch (const std::system_error&) {
    close(socket);
    return -1;
  }
  return socket;
}

void SendAll(int socket, const unsigned char* bytes, std::size_t count, Deadline deadline) {
  while (count > 0) {
    LimitWaitTo(socket, SO_SNDTIMEO, deadline);
    const ssize_t sent = send(socket, bytes, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) ThrowSystemError(sent < 0 ? errno : EIO, "send");
    bytes += sent;
    count -= static_cast<std::size_t>(sent);
  }
}

void ReceiveAll(int socket, unsigned char* bytes, std::size_t count, Deadline deadline) {
  while (count > 0) {
    LimitWaitTo(socket, SO_RCVTIMEO, deadline);
    const ssize_t received = recv(socket, bytes, count, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received == 0) ThrowSystemError(ECONNRESET, "reply");
    if (received < 0) ThrowSystemError(errno, "recv");
    bytes += received;
    count -= static_cast<std::size_t>(received);
  }
}

}  // namespace

Receiver FindReceiver(std::string_view className, Deadline deadline) noexcept {
  const int socket = ConnectToClass(className, deadline);
  if (socket < 0) return {};
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid <= 0) {
    close(socket);
    return {};
  }
  return {peer.pid, socket};
}

void SendCopyData(const Receiver& receiver, std::uint32_t dwData, const char* bytes, std::uint32_t byteCount,
                  Deadline deadline) {
  const int socket = static_cast<int>(receiver.link);
  std::vector<unsigned char> frame(posix::kFrameHeaderBytes + byteCount);
  posix::PutLittleEndian(static_cast<std::uint32_t>(receiver.handle), frame.data());
  posix::PutLittleEndian(dwData, frame.data() + 4);
  posix::PutLittleEndian(byteCount, frame.data() + 8);
  std::copy_n(bytes, byteCount, frame.data() + posix::kFrameHeaderBytes);
  SendAll(socket, frame.data(), frame.size(), deadline);
  unsigned char reply[posix::kReplyBytes];
  ReceiveAll(socket, reply, sizeof reply, deadline);
}

void ReleaseReceiver(Receiver& receiver) noexcept {
  if (receiver.link >= 0) close(static_cast<int>(receiver.link));
  receiver = {};
}

}  // namespace tevrak::platform
