// SPDX-License-Identifier: MIT
// tevrak-receive as a service of the system, on Windows: `install CLASS [--file PATH]` registers
// the service tevrak-receive-CLASS (LocalSystem, not interactive, started with the system), which
// the system runs as `tevrak-receive service CLASS --file PATH`; `remove CLASS` stops and removes
// it. Elsewhere a receiver runs under the init system (systemd's tevrak-receive@.service), and
// these raise std::runtime_error saying so.
#pragma once

#include <string>

namespace tevrak::platform {

struct ReceiverService {
  std::string className;
  std::string file;  // where each text is appended as one line
};

// Whether the receiver's service commands exist here.
bool HasReceiverServices() noexcept;

// "tevrak-receive-" and the class. A class that can name a service is 1 to 100 letters, digits,
// '.', '_' or '-'; any other raises std::invalid_argument.
std::string ReceiverServiceName(const std::string& className);

// <CommonAppData>\Tevrak\receive\CLASS.log
std::string DefaultReceiverFile(const std::string& className);

// Registers the service of `service` to run `program` (this program when empty) and starts it;
// returns once it runs. Throws when it exists already, or cannot be made or started.
void InstallReceiverService(const ReceiverService& service, const std::string& program = {});

// Stops the service, waiting for it a bounded time, and removes it. Throws when none is installed.
void RemoveReceiverService(const std::string& className);

bool ReceiverServiceInstalled(const std::string& className);

// The service itself, started by the system: holds the class and appends each text it is handed
// to the file as one line, until the system stops it. Throws when the system did not start this
// process as a service.
void RunReceiverService(const ReceiverService& service);

}  // namespace tevrak::platform
