// Loads each plug-in module with the Windows loader, as the host does, from the folder of this
// executable, and looks its entry points up by their undecorated names.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ModuleCase {
    const char* file;
    const char* apiVersion;
};

const ModuleCase kModules[] = {FRASKEL_MODULES};

void PrintTo(const ModuleCase& m, std::ostream* os) {
    *os << m.file;
}

std::string besideThisExecutable(const char* file) {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n < MAX_PATH ? n : 0);
    const std::string::size_type slash = path.find_last_of("\\/");
    path.resize(slash == std::string::npos ? 0 : slash + 1);
    return path + file;
}

class ModuleExports : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleExports, LoadsAndExportsEntryPointsByName) {
    const ModuleCase& m = GetParam();
    const std::string path = besideThisExecutable(m.file);
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path << ": LoadLibrary failed, error " << GetLastError();
    EXPECT_NE(GetProcAddress(module, "initializePlugin"), nullptr);
    EXPECT_NE(GetProcAddress(module, "uninitializePlugin"), nullptr);
    const char* version = reinterpret_cast<const char*>(GetProcAddress(module, "MApiVersion"));
    ASSERT_NE(version, nullptr);
    // NUL-terminated within the exported array, exactly the module's API version.
    EXPECT_STREQ(version, m.apiVersion);
    EXPECT_TRUE(FreeLibrary(module));
}

INSTANTIATE_TEST_SUITE_P(Win32, ModuleExports, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
