/*
 * Finds the folder by trying three places in turn: an environment override, the running program's
 * own path as the operating system reports it, and finally the current folder.
 */
#include "executable_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fs = std::filesystem;

std::string executableDir() {
    if (const char* bin = std::getenv("FRASKEL_BIN_DIR")) {
        if (*bin) return bin;
    }
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the name was cut short, so it is not used.
    if (n > 0 && n < MAX_PATH) return fs::path(std::string(path, n)).parent_path().string();
#else
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path().string();
#endif
    return ".";
}
