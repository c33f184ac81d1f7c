// SPDX-License-Identifier: MIT
// The receiving side of message_send.h, for the tevrak-receive tool and for tests: holds a class
// name and hands every message that arrives to a callback.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevrak::platform {

// Another receiver already holds the class name.
struct ClassTaken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CopyDataMessage {
  std::intptr_t handle;  // the handle the sender found (wParam)
  std::uint32_t dwData;
  std::string_view bytes;  // the cbData bytes, the text's NUL last
};

// What the callback answers: the reply value sent back, and whether to keep serving.
struct Reply {
  std::int32_t value = 1;
  bool keepServing = true;
};

using MessageHandler = std::function<Reply(const CopyDataMessage&)>;

// The text a message carries: its bytes up to the NUL that ends it.
inline std::string_view TextOf(const CopyDataMessage& message) {
  return message.bytes.substr(0, std::min(message.bytes.find('\0'), message.bytes.size()));
}

// A class name that is held; released by StopServing or at the end of Serve.
struct ReceiverBinding {
  std::intptr_t handle = 0;  // what a sender's lookup finds
  std::intptr_t link = -1;
};

// Takes the class name; throws ClassTaken when another receiver holds it, std::system_error on
// other failures. Serve the binding on the thread that made it (a window belongs to its thread).
ReceiverBinding BindClass(const std::string& className);

// Gives the class name up without serving it.
void ReleaseBinding(ReceiverBinding& binding) noexcept;

// Hands each arriving message to `handler` and sends its reply, until the handler stops or the
// process is interrupted; then releases the binding. A sender that stalls mid-message is dropped
// after a bounded wait so that it cannot hold the others back.
void Serve(ReceiverBinding& binding, const MessageHandler& handler);

}  // namespace tevrak::platform
