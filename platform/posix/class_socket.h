// SPDX-License-Identifier: MIT
// What the sender and the receiver on POSIX agree on: a class name is the abstract Unix stream
// socket "tevrak/<class>", and a message is one frame of little-endian fields
//   handle (4 bytes) | dwData (4) | cbData (4) | cbData bytes, the text's NUL last
// answered by one 4-byte reply.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tevrak::platform::posix {

inline constexpr std::string_view kClassPrefix = "tevrak/";
inline constexpr std::size_t kFrameHeaderBytes = 12;
inline constexpr std::size_t kReplyBytes = 4;

struct ClassAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

// The abstract address of a class: a leading NUL, then the name without a terminator. None for
// an empty name or one too long for the address.
inline std::optional<ClassAddress> AddressOfClass(std::string_view className) {
  ClassAddress result;
  result.address.sun_family = AF_UNIX;
  const std::size_t room = sizeof(result.address.sun_path) - 1;
  if (className.empty() || kClassPrefix.size() + className.size() > room) return std::nullopt;
  char* path = result.address.sun_path + 1;
  path = std::copy(kClassPrefix.begin(), kClassPrefix.end(), path);
  path = std::copy(className.begin(), className.end(), path);
  result.length = static_cast<socklen_t>(path - reinterpret_cast<char*>(&result.address));
  return result;
}

inline void PutLittleEndian(std::uint32_t value, unsigned char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint32_t GetLittleEndian(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace tevrak::platform::posix
