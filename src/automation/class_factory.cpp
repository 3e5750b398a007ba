#include "automation/class_factory.h"

#include <algorithm>

#include "automation/automation_peer.h"
#include "platform/platform.h"

namespace kd {

namespace {

std::atomic<long> g_liveObjects{0};

using platform::RegRoot;

// Writes one class's keys; false at the first write that fails.
bool RegisterClass(const ClassFactory& factory, const std::string& modulePath) {
  const std::string progId = factory.progId;
  const std::string clsidKey = "CLSID\\" + GuidText(factory.clsid);
  struct Entry {
    std::string key;
    std::string value;
    bool onlyIfAbsent;
  };
  const Entry entries[] = {
      {progId, progId, true},
      {clsidKey, progId, true},
      {progId + "\\CLSID", GuidText(factory.clsid), false},
      {clsidKey + "\\ProgID", progId, false},
      {clsidKey + "\\InProcServer32", modulePath, false},
  };
  for (const Entry& entry : entries) {
    if (entry.onlyIfAbsent && platform::RegKeyExists(RegRoot::ClassesRoot, entry.key)) continue;
    if (platform::RegSetDefault(RegRoot::ClassesRoot, entry.key, entry.value) != 0) return false;
  }
  return true;
}

// Deletes a key, then each parent that is left without subkeys. False when a key that
// exists could not be deleted.
bool DeleteKeyUpward(const std::string& path) {
  if (platform::RegKeyExists(RegRoot::ClassesRoot, path) &&
      platform::RegDeleteKeyOnly(RegRoot::ClassesRoot, path) != 0) {
    return false;
  }
  std::string key = path;
  for (std::size_t cut = key.rfind('\\'); cut != std::string::npos; cut = key.rfind('\\')) {
    key.resize(cut);
    if (platform::RegSubkeyCount(RegRoot::ClassesRoot, key) != 0) break;
    if (platform::RegDeleteKeyOnly(RegRoot::ClassesRoot, key) != 0) return false;
  }
  return true;
}

// On 64-bit Windows only the CLSID keys are kept apart for each word size; the ProgID
// key is one for both. It stays while the class it names is registered in the other
// view (by the module of the other word size). Where there is one view only, that view
// is ours, whose keys are already gone when this is asked.
bool NamesAClassOfTheOtherView(const std::string& progId) {
  const auto named = platform::RegGetDefault(RegRoot::ClassesRoot, progId + "\\CLSID");
  return named &&
         platform::RegKeyExists(RegRoot::ClassesRoot, "CLSID\\" + *named + "\\InProcServer32", platform::kOtherView);
}

bool UnregisterClass(const ClassFactory& factory, const std::string& progId) {
  const std::string clsidKey = "CLSID\\" + GuidText(factory.clsid);
  if (!DeleteKeyUpward(clsidKey + "\\ProgID") || !DeleteKeyUpward(clsidKey + "\\InProcServer32")) return false;
  return NamesAClassOfTheOtherView(progId) || DeleteKeyUpward(progId + "\\CLSID");
}

}  // namespace

FactoryList& FactoryList::Instance() {
  static FactoryList list;
  return list;
}

void FactoryList::Add(ClassFactory& factory) {
  std::lock_guard<std::mutex> guard(lock_);
  factories_.insert(factories_.begin(), &factory);
}

bool InitInstance() {
  FactoryList& list = FactoryList::Instance();
  std::lock_guard<std::mutex> guard(list.lock());
  for (ClassFactory* factory : list.factories()) factory->available = true;
  return true;
}

ClassFactory* FindFactory(const Guid& clsid) {
  FactoryList& list = FactoryList::Instance();
  std::lock_guard<std::mutex> guard(list.lock());
  for (ClassFactory* factory : list.factories()) {
    if (factory->available && factory->clsid == clsid) return factory;
  }
  return nullptr;
}

void LockModule() { g_liveObjects.fetch_add(1); }
void UnlockModule() { g_liveObjects.fetch_sub(1); }
long LiveObjectCount() { return g_liveObjects.load(); }

long CanUnloadNow() {
  FactoryList& list = FactoryList::Instance();
  std::lock_guard<std::mutex> guard(list.lock());
  if (LiveObjectCount() != 0) return kHrFalse;
  const bool referenced = std::any_of(list.factories().begin(), list.factories().end(),
                                      [](const ClassFactory* f) { return f->references.load() > 1; });
  return referenced ? kHrFalse : kHrOk;
}

long RegisterServer() {
  FactoryList& list = FactoryList::Instance();
  std::lock_guard<std::mutex> guard(list.lock());
  const std::string modulePath = platform::ModuleShortPath();
  for (const ClassFactory* factory : list.factories()) {
    if (!RegisterClass(*factory, modulePath)) return kHrSelfRegClass;
  }
  return kHrOk;
}

long UnregisterServer() {
  FactoryList& list = FactoryList::Instance();
  std::lock_guard<std::mutex> guard(list.lock());
  for (const ClassFactory* factory : list.factories()) {
    std::string progId;
    const long status = platform::ProgIdFromClsid(factory->clsid, progId);
    if (status != kHrOk) return status;
    if (!UnregisterClass(*factory, progId)) return kHrSelfRegClass;
  }
  return kHrOk;
}

}  // namespace kd
