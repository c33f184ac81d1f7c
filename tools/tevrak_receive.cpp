// SPDX-License-Identifier: MIT
// tevrak-receive CLASS [--once]: holds the class name that SQL's SendData looks for and prints
// every text it is handed as one line on standard output, flushed at once, so that what SQL
// sends can be watched or piped into a script. Runs until interrupted; --once exits after the
// first text.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "platform/message_receive.h"

namespace {

int Usage() {
  std::fputs("usage: tevrak-receive CLASS [--once]\n", stderr);
  return 2;
}

// The text without the NUL that ends it.
std::string_view TextOf(std::string_view bytes) {
  const auto end = bytes.find('\0');
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

}  // namespace

int main(int argc, char** argv) {
  std::string className;
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--once") == 0) {
      once = true;
    } else if (className.empty() && argv[i][0] != '-') {
      className = argv[i];
    } else {
      return Usage();
    }
  }
  if (className.empty()) return Usage();

  try {
    tevrak::platform::ReceiverBinding binding = tevrak::platform::BindClass(className);
    std::fprintf(stderr, "tevrak-receive: receiving texts of class '%s' (handle %ld)\n", className.c_str(),
                 static_cast<long>(binding.handle));
    bool outputFailed = false;
    tevrak::platform::Serve(binding, [&](const tevrak::platform::CopyDataMessage& message) {
      const std::string_view text = TextOf(message.bytes);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputc('\n', stdout);
      outputFailed = std::fflush(stdout) != 0;
      return tevrak::platform::Reply{1, !once && !outputFailed};
    });
    return outputFailed ? 1 : 0;
  } catch (const tevrak::platform::ClassTaken& taken) {
    std::fprintf(stderr, "tevrak-receive: %s\n", taken.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tevrak-receive: %s\n", error.what());
  }
  return 1;
}
