// How the POSIX side finds what Windows takes from the system.
#pragma once

#include <string>

namespace kd::platform::posix {

// "C:\Keldar\x.log" becomes "$KD_DRIVE_C/Keldar/x.log" (any drive letter X reads
// KD_DRIVE_X; unset, the drive is $HOME/.keldar/drive_x). Other paths pass unchanged.
std::string MapPath(const std::string& windowsPath);

// Folder for the files behind named kernel objects: $KD_IPC_DIR, else /tmp.
std::string IpcDirectory();

}  // namespace kd::platform::posix
