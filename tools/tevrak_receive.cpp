// SPDX-License-Identifier: MIT
// tevrak-receive CLASS [--once]: holds the class name that SQL's SendData looks for and prints
// every text it is handed as one line on standard output, flushed at once, so that what SQL
// sends can be watched or piped into a script. Runs until interrupted; --once exits after the
// first text.
// Where the platform has them (Windows), the service commands too:
//   tevrak-receive install CLASS [--file PATH]   the service tevrak-receive-CLASS, appending to PATH
//   tevrak-receive remove CLASS                  stops and removes it
//   tevrak-receive service CLASS --file PATH     what the system runs for the service
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_receive.h"
#include "platform/receiver_service.h"

namespace {

namespace platform = tevrak::platform;

int Usage() {
  std::fputs("usage: tevrak-receive CLASS [--once]\n", stderr);
  if (platform::HasReceiverServices())
    std::fputs("       tevrak-receive install CLASS [--file PATH]\n       tevrak-receive remove CLASS\n", stderr);
  return 2;
}

int Receive(const std::string& className, bool once) {
  platform::ReceiverBinding binding = platform::BindClass(className);
  std::fprintf(stderr, "tevrak-receive: receiving texts of class '%s' (handle %ld)\n", className.c_str(),
               static_cast<long>(binding.handle));
  bool outputFailed = false;
  platform::Serve(binding, [&](const platform::CopyDataMessage& message) {
    const std::string_view text = platform::TextOf(message);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    outputFailed = std::fflush(stdout) != 0;
    return platform::Reply{1, !once && !outputFailed};
  });
  return outputFailed ? 1 : 0;
}

// `install`, `remove` and `service` followed by a class; a lone word is a class of that name.
bool IsServiceCommand(const std::vector<std::string>& words) {
  return platform::HasReceiverServices() && words.size() >= 2 &&
         (words[0] == "install" || words[0] == "remove" || words[0] == "service");
}

int ServiceCommand(const std::vector<std::string>& words) {
  platform::ReceiverService service{words[1], {}};
  const bool fileGiven = words.size() == 4 && words[2] == "--file" && !words[3].empty();
  if (fileGiven) service.file = words[3];
  const std::string name = platform::ReceiverServiceName(service.className);
  if (words[0] == "remove" && words.size() == 2) {
    platform::RemoveReceiverService(service.className);
    std::fprintf(stderr, "tevrak-receive: stopped and removed the service %s\n", name.c_str());
    return 0;
  }
  if (words[0] == "install" && (words.size() == 2 || fileGiven)) {
    if (service.file.empty()) service.file = platform::DefaultReceiverFile(service.className);
    platform::InstallReceiverService(service);
    std::fprintf(stderr, "tevrak-receive: the service %s runs, appending each text to %s\n", name.c_str(),
                 service.file.c_str());
    return 0;
  }
  if (words[0] == "service" && fileGiven) {
    platform::RunReceiverService(service);
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  try {
    if (IsServiceCommand(words)) return ServiceCommand(words);
    std::string className;
    bool once = false;
    for (const std::string& word : words) {
      if (word == "--once") {
        once = true;
      } else if (className.empty() && !word.empty() && word[0] != '-') {
        className = word;
      } else {
        return Usage();
      }
    }
    if (className.empty()) return Usage();
    return Receive(className, once);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tevrak-receive: %s\n", error.what());
  }
  return 1;
}
