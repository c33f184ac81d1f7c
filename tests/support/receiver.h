// SPDX-License-Identifier: MIT
// A receiver of a class name in this process, for tests and benchmarks. A thread of its own
// binds the class and serves it, since a window belongs to the thread that made it, and hands
// each message to the handler until the handler stops serving or Stop() ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "platform/message_receive.h"
#include "platform/message_send.h"

namespace tevrak::test {

class InProcessReceiver {
 public:
  // Returns once the class is held; throws what taking it threw (platform::ClassTaken...).
  InProcessReceiver(std::string className, platform::MessageHandler handler)
      : className_(std::move(className)), handler_(std::move(handler)) {
    std::promise<std::intptr_t> bound;
    std::future<std::intptr_t> handle = bound.get_future();
    thread_ = std::thread([this, &bound] {
      platform::ReceiverBinding binding;
      try {
        binding = platform::BindClass(className_);
      } catch (...) {
        bound.set_exception(std::current_exception());
        return;
      }
      bound.set_value(binding.handle);
      platform::Serve(binding, [this](const platform::CopyDataMessage& message) {
        return stopping_ ? platform::Reply{0, false} : handler_(message);
      });
      served_ = true;
    });
    try {
      handle_ = handle.get();
    } catch (...) {
      thread_.join();
      throw;
    }
  }
  InProcessReceiver(const InProcessReceiver&) = delete;
  InProcessReceiver& operator=(const InProcessReceiver&) = delete;
  ~InProcessReceiver() { Stop(); }

  // What a sender's lookup finds.
  std::intptr_t Handle() const noexcept { return handle_; }
  const std::string& ClassName() const noexcept { return className_; }

  // Waits until the handler has stopped serving.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // Ends serving: one more message, which the receiver answers by stopping; then waits for it.
  void Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    if (!served_) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      platform::Receiver found = platform::FindReceiver(className_, deadline);
      if (found.handle != 0) {
        try {
          platform::SendCopyData(found, 0, "", 1, deadline);
        } catch (const std::exception&) {
          // the receiver stopped on its own meanwhile
        }
      }
      platform::ReleaseReceiver(found);
    }
    thread_.join();
  }

 private:
  std::string className_;
  platform::MessageHandler handler_;
  std::intptr_t handle_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> served_ = false;
  std::thread thread_;
};

}  // namespace tevrak::test
