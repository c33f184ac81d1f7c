// SPDX-License-Identifier: MIT
// Receiving on Windows: a top-level window of the class (hidden, so that FindWindowA finds it
// and nothing is drawn) whose window procedure hands each WM_COPYDATA to the handler.
#include "platform/message_receive.h"

#include <windows.h>

#include <exception>
#include <system_error>

namespace tevrak::platform {
namespace {

// Turns WM_COPYDATA messages into calls of a handler, from binding a class name to giving it up.
// BindClass registers the class and creates its window, Serve runs the message loop until a quit
// message, and ReleaseBinding takes both down. All must run on one thread, because Windows
// delivers a window's messages to, and lets it be destroyed by, the thread that created it. Serve
// and ReceiverProcedure share a Serving on Serve's stack, reached through the window's user data.
[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

struct Serving {
  const MessageHandler* handler;
  std::exception_ptr failure;
};

// No exception may cross the window system: a failing handler ends the serving, and Serve
// raises its error.
LRESULT CALLBACK ReceiverProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The user data is zero until Serve sets it, so messages sent while the window is being created
  // get the default handling.
  auto* serving = reinterpret_cast<Serving*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message != WM_COPYDATA || serving == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  try {
    // The bytes still belong to the system and are valid only until this procedure returns; dwData
    // is cut to its low 32 bits.
    const CopyDataMessage received{static_cast<std::intptr_t>(wParam),
                                   static_cast<std::uint32_t>(data->dwData),
                                   {static_cast<const char*>(data->lpData), data->cbData}};
    const Reply reply = (*serving->handler)(received);
    // The sender still gets reply.value, since the quit only makes a later GetMessageA return 0.
    if (!reply.keepServing) PostQuitMessage(0);
    return reply.value;
  } catch (...) {
    serving->failure = std::current_exception();
    PostQuitMessage(1);
    return 0;
  }
}

}  // namespace

ReceiverBinding BindClass(const std::string& className) {
  // Registration is per process, so RegisterClassA alone would not notice a receiver in another
  // process.
  if (FindWindowA(className.c_str(), nullptr) != nullptr)
    throw ClassTaken("class '" + className + "' is already held by another receiver");
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = ReceiverProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = className.c_str();
  if (RegisterClassA(&windowClass) == 0) ThrowLastError("RegisterClassA");
  HWND window = CreateWindowExA(0, className.c_str(), "tevrak-receive", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    // Read before UnregisterClassA, which may overwrite the last error.
    const DWORD error = GetLastError();
    UnregisterClassA(className.c_str(), instance);
    throw std::system_error(static_cast<int>(error), std::system_category(), "CreateWindowExA");
  }
  return {reinterpret_cast<std::intptr_t>(window), static_cast<std::intptr_t>(GetClassLongPtrA(window, GCW_ATOM))};
}

void ReleaseBinding(ReceiverBinding& binding) noexcept {
  // The window goes first, as a class with a window left cannot be unregistered. The atom in link
  // stands in for the name, and the reset makes a second call do nothing.
  if (binding.handle != 0) {
    DestroyWindow(reinterpret_cast<HWND>(binding.handle));
    UnregisterClassA(MAKEINTATOM(binding.link), GetModuleHandleA(nullptr));
  }
  binding = {};
}

void Serve(ReceiverBinding& binding, const MessageHandler& handler) {
  struct Release {
    ReceiverBinding& binding;
    ~Release() { ReleaseBinding(binding); }
  } release{binding};

  HWND window = reinterpret_cast<HWND>(binding.handle);
  Serving serving{&handler, nullptr};
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&serving));
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  // serving is destroyed before release runs, so the pointer is cleared before DestroyWindow sends
  // its messages.
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  if (serving.failure) std::rethrow_exception(serving.failure);
}

}  // namespace tevrak::platform
