// The module loader's header checks on arbitrary bytes: they read only inside the file, never
// crash on offsets or sizes from it, and every refusal says what is wrong. A file they pass is
// an ELF shared object whose headers fit in it.

#include "ModuleHeaders.h"
#include "fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::InputFile input("fuzz_modules");
    if (!input.write(data, size)) return 0;
    std::string why;
    const bool loadable = fhost::checkModuleHeaders(input.path(), why);
    if (loadable) {
        fuzz::check(why.empty());
        fuzz::check(size >= 64 && std::memcmp(data,
                                              "\x7f"
                                              "ELF",
                                              4) == 0);
    } else {
        fuzz::check(!why.empty() && why.size() < 200);
        fuzz::check(why.rfind("module ", 0) == 0 || why.rfind("not a module", 0) == 0);
    }
    return 0;
}
