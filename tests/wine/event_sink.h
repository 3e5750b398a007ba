// The event side of an OPOS control object, for clients that drive the service objects
// as a control does: an IDispatch of its own that the client passes to OpenService.
//
// It answers the control's event names and fixed DISPIDs, takes only the exact argument
// types, records every event with the thread it came on (a call on any other thread
// than the one that made the sink fails), keeps a freeze flag of its own and sets it in
// the control's order around the service object's FreezeEvents property, and refuses
// events from the moment the client is about to call ReleaseDevice (printer) or
// CloseService until the events are allowed again (ClaimDevice, OpenService). Every
// call it refuses is counted as a fault.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <functional>
#include <string>
#include <vector>

namespace sink {

enum class Device { Printer, Drawer };

// The application's events, as the control object passes them on.
enum : DISPID { kDataEvent = 1, kDirectIOEvent = 2, kErrorEvent = 3, kOutputCompleteEvent = 4, kStatusUpdateEvent = 5 };

struct Fired {
  DISPID id;
  LONG number;    // status, output id, result code or DirectIO event number
  LONG extended;  // ErrorEvent
  LONG locus;     // ErrorEvent
  LONG response;  // ErrorEvent: as it arrived
  DWORD thread;
};

class EventSink final : public IDispatch {
 public:
  explicit EventSink(Device device);
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;
  virtual ~EventSink() = default;

  // IUnknown and IDispatch.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT* argError) override;

  // The control's freeze, told to the service object (property 4) in the control's
  // order: freezing tells the service object first, unfreezing clears the own flag first.
  void Freeze(const std::function<void(bool)>& tellServiceObject, bool frozen);
  // Before ReleaseDevice (printer) or CloseService: no event is accepted any more.
  void Refuse() { accepting_ = false; }
  // After ClaimDevice (printer) or OpenService (drawer): events are accepted again.
  void Accept() { accepting_ = true; }

  Device Kind() const { return device_; }
  const std::vector<Fired>& Events() const { return fired_; }
  std::vector<LONG> Numbers(DISPID id) const;
  void Forget() { fired_.clear(); }
  // The faults seen so far, one line each.
  const std::vector<std::string>& Faults() const { return faults_; }
  // Runs inside ErrorEvent: the application's answer, written into the response.
  std::function<LONG(const Fired&)> onError;

 private:
  HRESULT Fault(const std::string& what, HRESULT hr);

  LONG references_ = 1;
  Device device_;
  DWORD thread_;
  bool frozen_ = false;
  bool accepting_ = true;
  std::vector<Fired> fired_;
  std::vector<std::string> faults_;
};

}  // namespace sink
