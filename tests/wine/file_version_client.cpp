// Reads the version resource of the registered module as Windows programs (Explorer,
// installers) read it, and checks that it names this product, its file and its version.
//   kd_file_version_client.exe
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client_support.h"

namespace {

using client::Check;

// The module file that the printer class is registered with.
std::string RegisteredModule() {
  char path[MAX_PATH] = {};
  // Goes in as the buffer size in bytes and comes back as the length of the stored text. The call
  // reads the default value of the key, which for InProcServer32 is the module path.
  LONG size = sizeof(path);
  if (RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{922E8127-9618-457C-9F0D-F09E88BBAFF9}\\InProcServer32", path, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return path;
}

std::string StringValue(const std::vector<char>& block, const char* name) {
  // The query names a single language and code page block. A string stored only under another
  // translation is not found and comes back empty.
  const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
  char* text = nullptr;
  UINT length = 0;
  // The text found lies inside the block itself, so it is copied into a string that can outlive
  // the block.
  if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) || !text) return {};
  return std::string(text);
}

std::string FixedVersion(DWORD high, DWORD low) {
  char text[64];
  std::snprintf(text, sizeof(text), "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
  return text;
}

}  // namespace

int main() {
  const std::string module = RegisteredModule();
  Check("module registered", !module.empty(), module);
  DWORD handle = 0;
  // Zero means no version data could be found, and the checks that need the block are then
  // skipped.
  const DWORD size = GetFileVersionInfoSizeA(module.c_str(), &handle);
  Check("version resource present", size != 0);
  if (size != 0) {
    std::vector<char> block(size);
    Check("version resource read", GetFileVersionInfoA(module.c_str(), 0, size, block.data()) != 0);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    const bool haveFixed = VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed;
    Check("fixed file information", haveFixed);
    const std::string expected = std::string(KD_EXPECTED_VERSION) + ".0";
    if (haveFixed) {
      Check("file version number", FixedVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS) == expected,
            FixedVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
      Check("product version number", FixedVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS) == expected);
      Check("file type DLL", fixed->dwFileType == VFT_DLL);
    }
    // An in-process module loads only into a process of its own word size, so this client's
    // pointer size tells which suffix to expect.
    const std::string bits = sizeof(void*) == 8 ? "(64-bit)" : "(32-bit)";
    const std::string description = StringValue(block, "FileDescription");
    Check("CompanyName", StringValue(block, "CompanyName") == "Keldar", StringValue(block, "CompanyName"));
    Check("ProductName", StringValue(block, "ProductName") == "KD-R310 OPOS Service Objects");
    Check("FileVersion", StringValue(block, "FileVersion") == KD_EXPECTED_VERSION, StringValue(block, "FileVersion"));
    Check("ProductVersion", StringValue(block, "ProductVersion") == KD_EXPECTED_VERSION);
    Check("OriginalFilename", StringValue(block, "OriginalFilename") == "KeldarPrinter.dll");
    // The size test comes first so that the subtraction cannot wrap. With the 8 characters of
    // "(64-bit)", a 20-character description is compared from position 12, and a description that
    // is nothing but the suffix fails.
    Check("FileDescription names the word size",
          description.size() > bits.size() && description.substr(description.size() - bits.size()) == bits,
          description);
  }
  return client::Report();
}
