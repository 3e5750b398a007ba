// The module's class factories, its live-object count and the registration passes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "automation/cmd_target.h"

namespace kd {

// HRESULTs of the module's answers.
inline constexpr long kHrOk = 0;
inline constexpr long kHrFalse = 1;
inline constexpr long kHrFail = static_cast<long>(0x80004005);
inline constexpr long kHrOutOfMemory = static_cast<long>(0x8007000E);
inline constexpr long kHrNoInterface = static_cast<long>(0x80004002);
inline constexpr long kHrClassNotAvailable = static_cast<long>(0x80040111);
inline constexpr long kHrNoAggregation = static_cast<long>(0x80040110);
inline constexpr long kHrClassNotRegistered = static_cast<long>(0x80040154);
// SELFREG_E_CLASS: a class's registration entries could not be written or removed.
inline constexpr long kHrSelfRegClass = static_cast<long>(0x80040201);

// One creatable class: its identity and how to make an object of it.
struct ClassFactory {
  Guid clsid;
  const char* progId;
  Ref<CCmdTarget> (*create)();
  // References held on the factory; the module's own is the first.
  std::atomic<long> references{1};
  // Clear until the application object's initialisation.
  std::atomic<bool> available{false};
};

// The factory list of this process, in list order (the last created first).
class FactoryList {
 public:
  static FactoryList& Instance();
  std::mutex& lock() { return lock_; }
  const std::vector<ClassFactory*>& factories() const { return factories_; }
  // Puts a factory at the head of the list.
  void Add(ClassFactory& factory);

 private:
  std::mutex lock_;
  std::vector<ClassFactory*> factories_;
};

// Creates the factories of every class of the module (once per process).
void CreateFactories();

// The application object's instance initialisation: every factory becomes available.
bool InitInstance();

// The available factory of a class, or null.
ClassFactory* FindFactory(const Guid& clsid);

// The live-object count: objects alive plus server locks.
void LockModule();
void UnlockModule();
long LiveObjectCount();

// S_OK when nothing is alive and nobody but the module holds a factory, else S_FALSE.
long CanUnloadNow();

// Writes the registration entries of every class: S_OK, or SELFREG_E_CLASS when one
// could not be written (the classes before it stay registered).
long RegisterServer();
// Removes them: S_OK, the ProgID lookup's error for a class that is not registered, or
// SELFREG_E_CLASS when a key could not be removed.
long UnregisterServer();

}  // namespace kd
