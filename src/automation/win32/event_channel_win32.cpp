// Win32 side of the event channel: a message-only window on the opening thread, and the
// control object's IDispatch called by its fixed event identifiers.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "automation/event_channel.h"
#include "automation/win32/bstr_text.h"
#include "automation/win32/dispatch_target.h"

namespace kd::platform {

namespace {

// Moves event delivery onto the thread that opened the channel and turns an event into a call on a
// COM object. Create makes a hidden window on the calling thread; Wake posts a message to it, and
// the window procedure answers by running the core's RunPosted on that thread, which therefore has
// to pump messages, through PumpEvents or a loop of its own. The channel and its window each hold
// a share of the core, so it outlives whichever goes first. DispatchTarget packs an event's fields
// into variants, calls Invoke and copies the by-reference values back.
constexpr UINT kDeliverMessage = WM_APP + 0x310;
constexpr UINT kDestroyMessage = WM_APP + 0x311;

// ---------------------------------------------------------------- the control's IDispatch
void SetLong(VARIANT& v, LONG n) {
  ::VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
}

// The variant borrows n and owns nothing, so n must stay valid until Invoke returns and the
// variant needs no clearing.
void SetLongRef(VARIANT& v, LONG* n) {
  ::VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_I4;
  V_I4REF(&v) = n;
}

class DispatchTarget final : public EventTarget {
 public:
  // Takes a reference of its own, so the caller may release its pointer afterwards; dispatch must
  // not be null, which WrapDispatch checks first.
  explicit DispatchTarget(IDispatch* dispatch) : dispatch_(dispatch) { dispatch_->AddRef(); }
  DispatchTarget(const DispatchTarget&) = delete;
  DispatchTarget& operator=(const DispatchTarget&) = delete;
  ~DispatchTarget() override { dispatch_->Release(); }

  bool Fire(Event& event) override {
    // Arguments go last first, as every IDispatch expects them.
    std::array<VARIANT, 4> args{};
    LONG reference = event.reference;
    BSTR text = nullptr;
    UINT count = 0;
    switch (event.kind) {
      case EventKind::DirectIO:
        text = Wide(event.text, TextCode::Ansi);
        // Without the string nothing is called, and the event keeps its values.
        if (!text) return false;
        ::VariantInit(&args[0]);
        V_VT(&args[0]) = VT_BYREF | VT_BSTR;
        // The callee gets the address of the local pointer and may free the string and store
        // another there, so after Invoke the code reads and frees whatever text then points to.
        V_BSTRREF(&args[0]) = &text;
        SetLongRef(args[1], &reference);
        SetLong(args[2], event.number);
        count = 3;
        break;
      case EventKind::Error:
        // The control sees number, extended, locus, reference: args[3] is its first parameter and
        // args[0] its last.
        SetLongRef(args[0], &reference);
        SetLong(args[1], event.locus);
        SetLong(args[2], event.extended);
        SetLong(args[3], event.number);
        count = 4;
        break;
      case EventKind::OutputComplete:
      case EventKind::StatusUpdate:
        SetLong(args[0], event.number);
        count = 1;
        break;
    }
    DISPPARAMS params{args.data(), nullptr, count, 0};
    VARIANT result;
    ::VariantInit(&result);
    // The numeric value of the kind is itself the DISPID, so renumbering EventKind would call
    // other methods of the control.
    const HRESULT hr = dispatch_->Invoke(static_cast<DISPID>(event.kind), IID_NULL, LOCALE_USER_DEFAULT,
                                         DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    ::VariantClear(&result);
    event.reference = reference;
    if (text) {
      event.text = Narrow(text, TextCode::Ansi);
      ::SysFreeString(text);
    }
    return SUCCEEDED(hr);
  }

 private:
  IDispatch* dispatch_;
};

// ---------------------------------------------------------------- the window
HINSTANCE ModuleInstance() {
  // Looks the module up by an address inside it, which gives the DLL holding this code and not the
  // host's executable; the reference count stays as it was, so no FreeLibrary is due.
  HMODULE module = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ModuleInstance), &module);
  return module;
}

// The window's share of the channel's core, freed when the window is destroyed.
using WindowCore = std::shared_ptr<ChannelCore>;

LRESULT CALLBACK ChannelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until Create stores the share, so messages sent during CreateWindowExA find no core.
  auto* core = reinterpret_cast<WindowCore*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case kDeliverMessage:
      if (core) (*core)->RunPosted();
      return 0;
    // DestroyWindow works only on the window's own thread, which is where this message is handled.
    case kDestroyMessage: ::DestroyWindow(window); return 0;
    case WM_NCDESTROY: {
      const std::unique_ptr<WindowCore> gone(core);  // the window's share ends with it
      ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      return 0;
    }
    default: return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

// The window class, once per loaded module (its name carries the module's address, so
// that a module loaded again never meets a class of an earlier load).
const char* ChannelClassName() {
  static const std::string name = [] {
    char text[64];
    std::snprintf(text, sizeof(text), "KD-R310 Events %p", static_cast<void*>(ModuleInstance()));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ChannelWindowProc;
    windowClass.hInstance = ModuleInstance();
    windowClass.lpszClassName = text;
    ::RegisterClassExA(&windowClass);
    return std::string(text);
  }();
  return name.c_str();
}

class WindowEventChannel final : public EventChannel {
 public:
  WindowEventChannel(HWND window, std::shared_ptr<ChannelCore> core) : EventChannel(std::move(core)), window_(window) {}
  WindowEventChannel(const WindowEventChannel&) = delete;
  WindowEventChannel& operator=(const WindowEventChannel&) = delete;
  ~WindowEventChannel() override {
    // The window belongs to its thread: elsewhere it is asked to go.
    if (OnOwnerThread()) {
      ::DestroyWindow(window_);
    } else {
      ::PostMessageA(window_, kDestroyMessage, 0, 0);
    }
  }

 private:
  // Posting does not wait for delivery and works from any thread; false means the message could
  // not be queued.
  bool Wake() override { return ::PostMessageA(window_, kDeliverMessage, 0, 0) != 0; }

  HWND window_;
};

}  // namespace

std::shared_ptr<EventTarget> WrapDispatch(IDispatch* dispatch) {
  if (!dispatch) return nullptr;
  return std::make_shared<DispatchTarget>(dispatch);
}

std::unique_ptr<EventChannel> EventChannel::Create(CCmdTarget& owner, std::function<void()> deliver) {
  auto core = std::make_shared<ChannelCore>(owner, std::move(deliver));
  HWND window =
      ::CreateWindowExA(0, ChannelClassName(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), nullptr);
  if (!window) return nullptr;
  // The share is a heap-allocated shared_ptr because the window can store just one pointer-sized
  // value; WM_NCDESTROY deletes it.
  auto share = std::make_unique<WindowCore>(core);  // owned by the window from here on
  ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(share.release()));
  return std::make_unique<WindowEventChannel>(window, std::move(core));
}

void PumpEvents() {
  MSG message;
  // The null window takes messages for every window of the calling thread, so unrelated handlers
  // may run inside this call; it returns once the queue is empty.
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
}

}  // namespace kd::platform
