// The module loader looks at a file's headers before the system loader does: damaged, truncated
// and foreign files are refused with what is wrong, never handed on (a truncated module crashes
// the system loader). The fixtures are copies of a built module, cut or patched.
#include "host_fixture.h"
#include "temp_files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

std::string modulePath(const char* name) {
    const char* env = std::getenv("FRASKEL_BIN_DIR");
    return std::string(env ? env : FRASKEL_BIN_DIR) + "/" + name + fhost::moduleSuffix().asChar();
}

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t get(const Bytes& b, size_t at, unsigned width) {
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= uint64_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}
void put(Bytes& b, size_t at, unsigned width, uint64_t v) {
    for (unsigned i = 0; i < width; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    for (size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

// Where the fields of the built module's format sit (both formats are little-endian here).
struct Layout {
    bool elf;
    bool wide = false;     // ELF class 64
    size_t machine = 0;    // ELF e_machine, PE file header Machine
    size_t kind = 0;       // ELF e_type, PE Characteristics
    size_t firstTable = 0; // ELF e_phoff, PE e_lfanew
    size_t firstEntryOffset =
        0; // ELF: the first program header's p_offset; PE: section 0's PointerToRawData
};

Layout layoutOf(const Bytes& module) {
    Layout l;
    l.elf = module.compare(0, 4,
                           "\x7f"
                           "ELF") == 0;
    if (l.elf) {
        l.wide = module[4] == 2;
        l.machine = 18;
        l.kind = 16;
        l.firstTable = l.wide ? 32 : 28;
        const size_t phoff = size_t(get(module, l.firstTable, l.wide ? 8 : 4));
        l.firstEntryOffset = phoff + (l.wide ? 8 : 4);
    } else {
        const size_t pe = size_t(get(module, 0x3C, 4));
        l.machine = pe + 4;
        l.kind = pe + 22;
        l.firstTable = 0x3C;
        const size_t sections = pe + 24 + size_t(get(module, pe + 20, 2));
        l.firstEntryOffset = sections + 20;
    }
    return l;
}

std::string machineName(const Layout& l, unsigned machine) {
    switch (machine) {
    case 3:
        return l.elf ? "i386" : "machine 3";
    case 62:
        return "x86-64";
    case 183:
        return "AArch64";
    case 0x14C:
        return "i386";
    case 0x8664:
        return "x86-64";
    default:
        return "machine " + std::to_string(machine);
    }
}

class ModuleFiles : public HostTest {
protected:
    void TearDown() override {
        for (const char* name : {"intact"})
            if (fhost::isPluginLoaded(name)) fhost::unloadPlugin(name);
        HostTest::TearDown();
    }
    fraskel_test::TempDirBase dir_;
};

TEST_F(ModuleFiles, DamagedTruncatedAndForeignFilesAreRefusedWithTheReason) {
    const Bytes module = readAll(modulePath("host_test_module"));
    ASSERT_GT(module.size(), 12288u);
    const Layout l = layoutOf(module);
    const unsigned ownMachine = unsigned(get(module, l.machine, 2));
    const unsigned otherMachine =
        l.elf ? (ownMachine == 183 ? 62 : 183) : (ownMachine == 0x8664 ? 0x14C : 0x8664);
    const std::string otherSystem = l.elf ? "MZ" + Bytes(200, '\0')
                                          : "\x7f"
                                            "ELF" +
                                                Bytes(200, '\2');

    struct Case {
        const char* what;
        Bytes content;
        std::string reason; // the whole reason, or its start when it ends in "..."
    };
    std::vector<Case> cases = {
        {"cut in the middle", module.substr(0, 12288),
         // GNU ld puts the section header table last, so the headers know the whole size.
         l.elf ? "module is truncated (12,288 of " + grouped(module.size()) + " bytes)"
               : "module is truncated (12,288 of ..."},
        {"cut inside the first header", module.substr(0, 40),
         "module is truncated (40 of 64 bytes)"},
        {"a text file", "v 0 0 0\nf 1 1 1\n", "not a module"},
        {"an empty file", "", "not a module"},
        {"the other system's module", otherSystem, "module is for another system ..."},
    };
    Bytes machine = module;
    put(machine, l.machine, 2, otherMachine);
    cases.push_back({"for another machine", machine,
                     "module is for another machine (" + machineName(l, otherMachine) +
                         "; this host is " + machineName(l, ownMachine) + ")"});
    Bytes program = module;
    if (l.elf)
        put(program, l.kind, 2, 2); // ET_EXEC
    else
        put(program, l.kind, 2, get(program, l.kind, 2) & ~0x2000u); // not IMAGE_FILE_DLL
    cases.push_back({"a program, not a library", program, "not a module (an executable)"});
    Bytes farTable = module;
    put(farTable, l.firstTable, l.wide ? 8 : 4, l.wide ? ~uint64_t(0) - 15 : 0xFFFFFFF0u);
    cases.push_back({"header table offset near the top of the number range", farTable,
                     l.wide ? "module header is damaged (header tables out of range)"
                            : "module is truncated (" + grouped(module.size()) + " of ..."});
    Bytes hugeEntry = module;
    put(hugeEntry, l.firstEntryOffset, l.wide ? 8 : 4, l.wide ? ~uint64_t(0) - 15 : 0xFFFFFFF0u);
    cases.push_back({"a segment or section past every limit", hugeEntry,
                     l.wide ? "module header is damaged (a segment out of range)"
                            : "module is truncated (" + grouped(module.size()) + " of ..."});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            dir_.write(std::string("damaged") + fhost::moduleSuffix().asChar(), c.content);
        lines.clear();
        EXPECT_FALSE(fhost::loadPlugin(path.c_str()));
        EXPECT_FALSE(fhost::isPluginLoaded("damaged"));
        ASSERT_EQ(lines.size(), 1u);
        const std::string expected = "// Error: loadPlugin: Cannot load module " + path + ": ";
        const bool prefix =
            c.reason.size() > 3 && c.reason.compare(c.reason.size() - 3, 3, "...") == 0;
        if (prefix)
            EXPECT_EQ(lines[0].rfind(expected + c.reason.substr(0, c.reason.size() - 3), 0), 0u)
                << lines[0];
        else
            EXPECT_EQ(lines[0], expected + c.reason);
    }

    // A folder named like a module is not opened to be looked at.
    const std::string folder = dir_.file(std::string("folder") + fhost::moduleSuffix().asChar());
    std::filesystem::create_directory(folder);
    lines.clear();
    EXPECT_FALSE(fhost::loadPlugin(folder.c_str()));
    EXPECT_EQ(lines, std::vector<std::string>{"// Error: loadPlugin: Cannot load module " + folder +
                                              ": not a module (not a regular file)"});

    // The intact copy passes the same checks and loads.
    const std::string intact =
        dir_.write(std::string("intact") + fhost::moduleSuffix().asChar(), module);
    EXPECT_TRUE(fhost::loadPlugin(intact.c_str()));
    EXPECT_TRUE(fhost::isNodeTypeRegistered("moduleNode"));
}

} // namespace
