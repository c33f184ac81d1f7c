// SPDX-License-Identifier: MIT
// Here a receiver runs as a service under the init system, not by a command of its own.
#include "platform/receiver_service.h"

#include <stdexcept>

namespace tevrak::platform {
namespace {

[[noreturn]] void ThrowNoServices() {
  throw std::runtime_error(
      "tevrak-receive runs as a service through systemd here: systemctl enable --now tevrak-receive@CLASS");
}

}  // namespace

bool HasReceiverServices() noexcept { return false; }
std::string ReceiverServiceName(const std::string&) { ThrowNoServices(); }
std::string DefaultReceiverFile(const std::string&) { ThrowNoServices(); }
void InstallReceiverService(const ReceiverService&, const std::string&) { ThrowNoServices(); }
void RemoveReceiverService(const std::string&) { ThrowNoServices(); }
bool ReceiverServiceInstalled(const std::string&) { ThrowNoServices(); }
void RunReceiverService(const ReceiverService&) { ThrowNoServices(); }

}  // namespace tevrak::platform
