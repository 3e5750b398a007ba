/*
 * Formats each trace message in memory, then appends it to one file that starts afresh with each
 * process that traces.
 */
#include "base/trace_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/trace_messages.h"
#include "platform/platform.h"

namespace kd {

namespace {

// Set while this process has not traced yet; the first message removes the old file.
std::atomic<bool> g_firstWrite{true};

std::string Format(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  // Measures on a copy, because a va_list that vsnprintf has read through cannot be used for the
  // second pass.
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A formatting error (negative) and an empty message both give an empty string.
  if (length <= 0) return {};
  // One more for the terminating zero: "Open\r\n" has length 6 and needs 7.
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

void TraceLog(const char* format, ...) {
  // exchange gives true to one caller only, so threads tracing at once cannot both remove the
  // file.
  if (g_firstWrite.exchange(false)) platform::RemoveFile(kTraceFilePath);
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  platform::AppendTextMode(kTraceFilePath, text);
}

void TraceBanner(const char* methodLine) {
  TraceLog(trace::kSeparator);
  // Passed through "%s" so that a percent sign in the line is not read as a conversion.
  TraceLog("%s", methodLine);
}

}  // namespace kd
