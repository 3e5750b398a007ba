#include "device/device_statistics.h"

#include <charconv>
#include <functional>
#include <map>
#include <vector>

#include "base/opos.h"
#include "base/xml_text.h"
#include "platform/platform.h"

namespace kd {

namespace {

constexpr const char kFileName[] = "\\KD-R310 statistics.txt";
constexpr const char kMutexName[] = "KD-R310 Statistics";
constexpr std::uint32_t kLockWaitMs = 5000;
constexpr std::size_t kFileBytes = 65536;
constexpr const char kStandardGroup[] = "U_";
constexpr const char kManufacturerGroup[] = "M_";

constexpr const char kManufacturer[] = "Keldar";
constexpr const char kModel[] = "KD-R310";
constexpr const char kUnifiedPosVersion[] = "1.10";

using Counts = std::map<std::string, std::uint64_t, std::less<>>;

// "key.Name=value" a line.
Counts Parse(std::string_view text) {
  Counts counts;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::uint64_t value = 0;
    const std::string_view digits = line.substr(equals + 1);
    const auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc() && rest == digits.data() + digits.size()) {
      counts[std::string(line.substr(0, equals))] = value;
    }
  }
  return counts;
}

std::string Format(const Counts& counts) {
  std::string text;
  for (const auto& [name, value] : counts) text += name + "=" + std::to_string(value) + "\n";
  return text;
}

Counts Load() {
  std::vector<std::uint8_t> buffer(kFileBytes);
  const auto read = platform::ReadFileOnce(DeviceStatistics::FilePath(), buffer);
  if (!read) return {};
  return Parse(std::string_view(reinterpret_cast<const char*>(buffer.data()), *read));
}

// The file's content, read and changed by one process at a time.
class LockedFile {
 public:
  LockedFile() : mutex_(platform::NamedMutex::Create(kMutexName, ignored_)) {
    held_ = mutex_.LockFor(kLockWaitMs) != platform::LockResult::TimedOut;
    if (held_) counts = Load();
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile() {
    if (held_) mutex_.Unlock();
  }
  bool held() const { return held_; }
  bool Save() const { return platform::OverwriteFile(DeviceStatistics::FilePath(), Format(counts)); }

  Counts counts;

 private:
  platform::SysError ignored_ = 0;
  platform::NamedMutex mutex_;
  bool held_ = false;
};

std::string Key(const StatisticsIdentity& identity, const char* counter) {
  return std::string(identity.key) + "." + counter;
}

void AppendElement(std::string& xml, const char* tag, std::string_view text) {
  xml += "<";
  xml += tag;
  xml += ">";
  xml += XmlEscaped(text);
  xml += "</";
  xml += tag;
  xml += ">";
}

}  // namespace

DeviceStatistics::DeviceStatistics(StatisticsIdentity identity, std::span<const StatisticsCounter> counters)
    : identity_(identity), counters_(counters) {}

std::string DeviceStatistics::FilePath() { return platform::LocalAppDataFolder() + kFileName; }

const StatisticsCounter* DeviceStatistics::Find(std::string_view name) const {
  for (const StatisticsCounter& counter : counters_) {
    if (name == counter.name) return &counter;
  }
  return nullptr;
}

bool DeviceStatistics::Select(std::string_view names, std::vector<const StatisticsCounter*>& selected) const {
  const auto group = [&](auto keep) {
    for (const StatisticsCounter& counter : counters_) {
      if (keep(counter)) selected.push_back(&counter);
    }
  };
  if (names.empty()) {
    group([](const StatisticsCounter&) { return true; });
    return true;
  }
  while (true) {
    const std::size_t comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    if (name == kStandardGroup) {
      group([](const StatisticsCounter& c) { return c.standard; });
    } else if (name == kManufacturerGroup) {
      group([](const StatisticsCounter& c) { return !c.standard; });
    } else if (const StatisticsCounter* counter = Find(name)) {
      selected.push_back(counter);
    } else {
      return false;
    }
    if (comma == std::string_view::npos) return true;
    names.remove_prefix(comma + 1);
  }
}

DeviceStatistics::~DeviceStatistics() { Save(); }

void DeviceStatistics::Add(std::string_view counter, std::uint64_t count) {
  const StatisticsCounter* known = Find(counter);
  if (!known || count == 0) return;
  const std::uint64_t now = platform::MonotonicMs();
  bool due = false;
  {
    const std::lock_guard<std::mutex> guard(pendingLock_);
    if (pending_.empty()) pendingSince_ = now;
    pending_[Key(identity_, known->name)] += count;
    due = now - pendingSince_ >= kSaveAfterMs;
  }
  if (due) Save();
}

void DeviceStatistics::Save() {
  Counts counts;
  {
    const std::lock_guard<std::mutex> guard(pendingLock_);
    counts.swap(pending_);
  }
  if (counts.empty()) return;
  LockedFile file;
  if (file.held()) {
    for (const auto& [key, count] : counts) file.counts[key] += count;
    if (file.Save()) return;
  }
  // Kept for the next try.
  const std::lock_guard<std::mutex> guard(pendingLock_);
  if (pending_.empty()) pendingSince_ = platform::MonotonicMs();
  for (const auto& [key, count] : counts) pending_[key] += count;
}

std::int32_t DeviceStatistics::Set(std::string_view names, std::uint64_t value) {
  std::vector<const StatisticsCounter*> selected;
  if (!Select(names, selected)) return opos::kIllegal;
  Save();
  LockedFile file;
  if (!file.held()) return opos::kFailure;
  for (const StatisticsCounter* counter : selected) file.counts[Key(identity_, counter->name)] = value * counter->unit;
  return file.Save() ? opos::kSuccess : opos::kFailure;
}

std::int32_t DeviceStatistics::Reset(std::string_view names) { return Set(names, 0); }

std::int32_t DeviceStatistics::Update(std::string_view values) {
  // Checked whole first: a list with a fault changes nothing.
  std::vector<std::pair<std::string_view, std::uint64_t>> pairs;
  std::string_view rest = values;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view pair = rest.substr(0, comma);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return opos::kIllegal;
    const std::string_view digits = pair.substr(equals + 1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return opos::kIllegal;
    std::vector<const StatisticsCounter*> selected;
    if (!Select(pair.substr(0, equals), selected)) return opos::kIllegal;
    pairs.emplace_back(pair.substr(0, equals), value);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  for (const auto& [names, value] : pairs) {
    if (const std::int32_t result = Set(names, value); result != opos::kSuccess) return result;
  }
  return opos::kSuccess;
}

std::int32_t DeviceStatistics::Retrieve(std::string& buffer) {
  std::vector<const StatisticsCounter*> selected;
  if (!Select(buffer, selected)) return opos::kIllegal;
  Save();
  Counts counts;
  {
    const LockedFile file;
    if (!file.held()) return opos::kFailure;
    counts = file.counts;
  }
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<UPOSStat version=\"1.10.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns=\"http://www.nrf-arts.org/UnifiedPOS/namespace/\" "
      "xsi:schemaLocation=\"http://www.nrf-arts.org/UnifiedPOS/namespace/ UPOSStat.xsd\">\n<Equipment>";
  AppendElement(xml, "UnifiedPOSVersion", kUnifiedPosVersion);
  xml += "<DeviceCategory UPOS=\"" + XmlEscaped(identity_.category) + "\"/>";
  AppendElement(xml, "ManufacturerName", kManufacturer);
  AppendElement(xml, "ModelName", kModel);
  // The printer reports neither its serial number nor its firmware over the line.
  for (const char* unknown : {"SerialNumber", "ManufactureDate", "MechanicalRevision", "FirmwareRevision"}) {
    AppendElement(xml, unknown, "");
  }
  AppendElement(xml, "Interface", identity_.connection);
  AppendElement(xml, "InstallationDate", "");
  xml += "</Equipment>\n";
  for (const StatisticsCounter* counter : selected) {
    const auto found = counts.find(Key(identity_, counter->name));
    const std::uint64_t value = found == counts.end() ? 0 : found->second / counter->unit;
    const char* tag = counter->standard ? "Parameter" : "ManufacturerSpecific";
    xml += std::string("<") + tag + ">";
    AppendElement(xml, "Name", counter->name);
    AppendElement(xml, "Value", std::to_string(value));
    xml += std::string("</") + tag + ">\n";
  }
  xml += "</UPOSStat>\n";
  buffer = std::move(xml);
  return opos::kSuccess;
}

}  // namespace kd
