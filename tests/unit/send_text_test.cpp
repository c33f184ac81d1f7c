// SPDX-License-Identifier: MIT
// SendTextToClass against a real receiver of this process, served on its own thread: what the
// receiver gets, what the sender returns, and a receiver that never answers.
#include "output/send_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_receive.h"
#include "receiver.h"

namespace tevrak::test {
namespace {

using namespace std::chrono_literals;

// The text is copied out of the message into a string of its own, so a record can be compared
// after the handler has returned.
struct Received {
  std::intptr_t handle;
  std::uint32_t dwData;
  std::string bytes;
};

// The clock reading sets names of different runs apart, and the counter separates two calls that
// fall within the same tick.
std::string UniqueClassName() {
  static std::atomic<int> counter = 0;
  return "tevrak-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
         std::to_string(counter++);
}

// A receiver of a fresh class, served on a thread until the fixture ends. It records every
// message, answers with `replyValue`, and while `holding` does not answer at all.
class SendText : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler stores the message before it waits or replies. Once Send returns after a reply,
    // the record is therefore already in received_, and a test can look at it without polling.
    receiver_.emplace(className_, [this](const platform::CopyDataMessage& message) {
      std::unique_lock lock(mutex_);
      received_.push_back({message.handle, message.dwData, std::string(message.bytes)});
      changed_.notify_all();
      // Waiting gives up mutex_, so Answer, ReceivedSoFar and TearDown can still take it while a
      // reply is held back.
      changed_.wait(lock, [this] { return !holding_; });
      return platform::Reply{replyValue_, true};
    });
    handle_ = receiver_->Handle();
  }
  void TearDown() override {
    {
      // A handler may still be waiting here after a test that held its reply, so it is let go
      // before the receiver is destroyed.
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
    // Members are destroyed in reverse order, which would end mutex_, changed_ and received_
    // before receiver_. Resetting it here ends the receiver while what its handler uses still
    // exists.
    receiver_.reset();
  }

  std::int32_t Send(const char* data, std::chrono::milliseconds bound = kReceiverWaitBound) {
    return SendTextToClass(className_, data, bound);
  }
  // Sets how the receiver answers the next messages.
  void Answer(std::int32_t value, bool hold) {
    std::lock_guard lock(mutex_);
    replyValue_ = value;
    holding_ = hold;
  }
  // Returns a copy made under the lock, as the receiver's thread may append while the test reads.
  std::vector<Received> ReceivedSoFar() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  const std::string className_ = UniqueClassName();
  std::optional<InProcessReceiver> receiver_;
  std::intptr_t handle_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
  std::int32_t replyValue_ = 1;
  bool holding_ = false;
};

TEST_F(SendText, TheReceiverGetsTheTextWithItsNulAndTheSenderItsHandle) {
  struct Case {
    const char* data;
    std::string bytes;
  };
  // Lengths are given explicitly because a string built from a bare literal stops at its first
  // NUL: the last row is 14 characters plus the NUL, 15 bytes. A null pointer must arrive just
  // like an empty text, as one NUL.
  const Case cases[] = {
      {"xyz", std::string("xyz\0", 4)},
      {"", std::string(1, '\0')},
      {nullptr, std::string(1, '\0')},
      {"line\nbreak\r\x01\x80\xff", std::string("line\nbreak\r\x01\x80\xff\0", 15)},
  };
  // Zero is the result for a missing receiver, so a zero handle would let the comparisons below
  // pass with nothing sent.
  ASSERT_GT(handle_, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.data), handle_);
    const std::vector<Received> received = ReceivedSoFar();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().bytes, c.bytes) << "cbData " << received.back().bytes.size();
    EXPECT_EQ(received.back().handle, handle_);
    EXPECT_EQ(received.back().dwData, 0u);
  }
  EXPECT_EQ(ReceivedSoFar().size(), std::size(cases));
}

TEST_F(SendText, ALongTextArrivesWhole) {
  // 1,048,576 characters, so 1,048,577 bytes arrive with the NUL.
  const std::string text(1 << 20, 't');
  EXPECT_EQ(Send(text.c_str()), handle_);
  ASSERT_EQ(ReceivedSoFar().size(), 1u);
  EXPECT_EQ(ReceivedSoFar()[0].bytes, text + '\0');
}

TEST_F(SendText, TheReplyDoesNotChangeTheResult) {
  // A reply of 0 is the telling case: passed through as the result, it would look like a missing
  // receiver.
  for (const std::int32_t reply : {0, -1, 12345, std::numeric_limits<std::int32_t>::min()}) {
    Answer(reply, false);
    EXPECT_EQ(Send("x"), handle_) << reply;
  }
}

TEST_F(SendText, NoReceiverOfTheClassGivesZeroAndSendsNothing) {
  // The last two names are the bound one lengthened and cut by one character, so a match by prefix
  // in either direction would show.
  for (const std::string& name : {UniqueClassName(), std::string(), className_ + std::string(120, 'x'),
                                  className_.substr(0, className_.size() - 1)}) {
    EXPECT_EQ(SendTextToClass(name, "x", kReceiverWaitBound), 0) << name;
  }
  EXPECT_TRUE(ReceivedSoFar().empty());
}

TEST_F(SendText, AReceiverThatNeverRepliesIsGivenUpAfterTheBound) {
  Answer(1, true);
  const auto start = std::chrono::steady_clock::now();
  // The handler records the text and then holds its reply, so the message counts as delivered and
  // the result is still the handle, not 0.
  EXPECT_EQ(Send("are you there", 300ms), handle_);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 5s) << "the wait must end near its bound";
  ASSERT_EQ(ReceivedSoFar().size(), 1u);
  EXPECT_EQ(ReceivedSoFar()[0].bytes, std::string("are you there\0", 14));
}

TEST_F(SendText, ManySendersAtOnceAllArrive) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 25;
  std::atomic<int> wrongResults = 0;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int c = 0; c < kCalls; ++c) {
        const std::string text = std::to_string(t) + ":" + std::to_string(c);
        // Mismatches are counted in an atomic and judged once, after all the threads have joined.
        if (Send(text.c_str()) != handle_) ++wrongResults;
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(wrongResults, 0);
  EXPECT_EQ(ReceivedSoFar().size(), std::size_t{kThreads * kCalls});
}

TEST_F(SendText, AClassHasOneReceiver) {
  // The refused second binding must leave the first one working, which the send after it shows.
  EXPECT_THROW(platform::BindClass(className_), platform::ClassTaken);
  EXPECT_EQ(Send("still here"), handle_);
}

// 300 bytes are too long for a Unix socket address and for a window class name alike.
TEST(SendTextBinding, AClassNameLongerThanTheAddressIsRefused) {
  EXPECT_THROW(platform::BindClass(std::string(300, 'c')), std::system_error);
  // No fixture owns this binding, so the test releases it itself.
  platform::ReceiverBinding longest = platform::BindClass(UniqueClassName() + std::string(60, 'c'));
  EXPECT_GT(longest.handle, 0);
  platform::ReleaseBinding(longest);
}

}  // namespace
}  // namespace tevrak::test
