// An object of static storage that is never destroyed: threads that the system ends only
// at process exit (a detached poll thread, the news thread) may still use it while the
// other statics of the module are being destroyed.
#pragma once

#include <new>
#include <utility>

namespace kd {

template <typename T>
class Lasting {
 public:
  template <typename... Args>
  explicit Lasting(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  Lasting(const Lasting&) = delete;
  Lasting& operator=(const Lasting&) = delete;
  ~Lasting() = default;  // the object is left as it is
  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace kd
