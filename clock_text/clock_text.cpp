#include "clock_text/clock_text.h"

#include <cstring>

namespace tevrak {

char* CopyToHostBlock(std::string_view text, HostAllocator allocate) noexcept {
  auto* block = static_cast<char*>(allocate(static_cast<long>(text.size() + 1)));
  if (!block) return nullptr;
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

char* CopyLeftBytes(const char* source, std::int32_t count, char* destination) noexcept {
  const std::size_t limit = count > 0 ? static_cast<std::size_t>(count) : 0;
  std::size_t i = 0;
  for (; i < limit && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

}  // namespace tevrak
