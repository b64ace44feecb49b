// Module header checks before the system loader sees a file. ELF: this build's class, byte order
// and machine, a shared object whose program header table, segments and section header table lie
// inside the file. PE: the MZ and PE signatures, this build's machine, a DLL whose section table,
// sections and symbol table lie inside the file. Only the headers are read; every offset and size
// taken from the file is checked for overflow before it is used.
#include "ModuleHeaders.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace fhost {

namespace {

#if defined(_WIN32)
#if defined(_M_X64) || defined(__x86_64__)
constexpr unsigned kPeMachine = 0x8664;
#elif defined(_M_IX86) || defined(__i386__)
constexpr unsigned kPeMachine = 0x14C;
#elif defined(_M_ARM64) || defined(__aarch64__)
constexpr unsigned kPeMachine = 0xAA64;
#else
constexpr unsigned kPeMachine = 0; // an unknown build: machines not compared
#endif
#else
#if defined(__x86_64__)
constexpr unsigned kElfMachine = 62;
#elif defined(__i386__)
constexpr unsigned kElfMachine = 3;
#elif defined(__aarch64__)
constexpr unsigned kElfMachine = 183;
#elif defined(__arm__)
constexpr unsigned kElfMachine = 40;
#else
constexpr unsigned kElfMachine = 0; // an unknown build: machines not compared
#endif
constexpr unsigned kElfClass = sizeof(void*) == 8 ? 2 : 1; // ELFCLASS64 or ELFCLASS32
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned kElfData = 2;                           // ELFDATA2MSB
#else
constexpr unsigned kElfData = 1; // ELFDATA2LSB
#endif
#endif

using Bytes = std::vector<unsigned char>;

// An unsigned field of the given width at p, in the file's byte order.
uint64_t field(const unsigned char* p, unsigned width, bool bigEndian = false) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value |= uint64_t(p[bigEndian ? width - 1 - i : i]) << (8 * i);
    return value;
}

// "40,960"
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    for (size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

std::string truncated(uint64_t size, uint64_t needed) {
    return "module is truncated (" + grouped(size) + " of " + grouped(needed) + " bytes)";
}

// The file, read only where the headers point, and only after the range is known to lie inside it.
struct ModuleFile {
    std::FILE* file;
    uint64_t size;

    bool read(uint64_t offset, uint64_t count, Bytes& out) const {
        if (offset > size || count > size - offset) return false;
        out.assign(static_cast<size_t>(count), 0);
#if defined(_WIN32)
        if (_fseeki64(file, static_cast<long long>(offset), SEEK_SET) != 0) return false;
#else
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
#endif
        return std::fread(out.data(), 1, out.size(), file) == out.size();
    }
};

#if defined(_WIN32)
std::string peMachineName(unsigned machine) {
    switch (machine) {
    case 0x14C:
        return "i386";
    case 0x1C0:
    case 0x1C4:
        return "ARM";
    case 0x200:
        return "IA-64";
    case 0x8664:
        return "x86-64";
    case 0xAA64:
        return "ARM64";
    default:
        return "machine " + std::to_string(machine);
    }
}

bool checkPe(const ModuleFile& f, std::string& why) {
    Bytes dos;
    if (f.size < 64 || !f.read(0, 64, dos)) {
        why = truncated(f.size, 64);
        return false;
    }
    const uint64_t peOffset = field(&dos[0x3C], 4);
    const uint64_t coffEnd = peOffset + 24; // signature and file header
    Bytes pe;
    if (coffEnd > f.size || !f.read(peOffset, 24, pe)) {
        why = truncated(f.size, coffEnd);
        return false;
    }
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
        why = "not a module (no PE header)";
        return false;
    }
    const unsigned machine = unsigned(field(&pe[4], 2));
    const uint64_t sections = field(&pe[6], 2);
    const uint64_t symbols = field(&pe[12], 4);
    const uint64_t symbolCount = field(&pe[16], 4);
    const uint64_t optionalSize = field(&pe[20], 2);
    const unsigned characteristics = unsigned(field(&pe[22], 2));
    if (kPeMachine != 0 && machine != kPeMachine) {
        why = "module is for another machine (" + peMachineName(machine) + "; this host is " +
              peMachineName(kPeMachine) + ")";
        return false;
    }
    if ((characteristics & 0x2000) == 0) { // IMAGE_FILE_DLL
        why = "not a module (an executable)";
        return false;
    }
    if (sections == 0) {
        why = "not a module (no sections)";
        return false;
    }
    // All numbers here are at most 32 bits wide, so no sum below can overflow 64.
    const uint64_t tableOffset = coffEnd + optionalSize;
    uint64_t needed = tableOffset + sections * 40;
    if (symbols != 0 && symbols + symbolCount * 18 > needed) needed = symbols + symbolCount * 18;
    if (needed > f.size) {
        why = truncated(f.size, needed);
        return false;
    }
    Bytes table;
    if (!f.read(tableOffset, sections * 40, table)) {
        why = "module cannot be read";
        return false;
    }
    for (uint64_t i = 0; i < sections; ++i) {
        const unsigned char* s = &table[static_cast<size_t>(i * 40)];
        const uint64_t rawSize = field(s + 16, 4), rawOffset = field(s + 20, 4);
        if (rawSize != 0 && rawOffset + rawSize > needed) needed = rawOffset + rawSize;
    }
    if (needed > f.size) {
        why = truncated(f.size, needed);
        return false;
    }
    return true;
}
#else
// offset + count * width, or false when that does not fit 64 bits.
bool extent(uint64_t offset, uint64_t count, uint64_t width, uint64_t& end) {
    if (count != 0 && width > UINT64_MAX / count) return false;
    const uint64_t bytes = count * width;
    if (offset > UINT64_MAX - bytes) return false;
    end = offset + bytes;
    return true;
}

std::string elfMachineName(unsigned machine) {
    switch (machine) {
    case 2:
        return "SPARC";
    case 3:
        return "i386";
    case 8:
        return "MIPS";
    case 20:
        return "PowerPC";
    case 21:
        return "PowerPC 64";
    case 22:
        return "S/390";
    case 40:
        return "ARM";
    case 43:
        return "SPARC V9";
    case 50:
        return "IA-64";
    case 62:
        return "x86-64";
    case 183:
        return "AArch64";
    case 243:
        return "RISC-V";
    default:
        return "machine " + std::to_string(machine);
    }
}

std::string elfTarget(unsigned machine, unsigned elfClass, unsigned data) {
    std::string text = elfMachineName(machine);
    if (machine != kElfMachine) return text;
    if (elfClass != kElfClass) text += elfClass == 1 ? ", 32-bit" : ", 64-bit";
    if (data != kElfData) text += data == 2 ? ", big-endian" : ", little-endian";
    return text;
}

// What the ELF header says of the file's layout.
struct ElfHeader {
    bool wide = false, big = false;
    uint64_t phoff = 0, shoff = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
};

// The header read, and the file a shared object for this machine.
bool readElfHeader(const ModuleFile& f, ElfHeader& e, std::string& why) {
    const uint64_t nativeHeader = kElfClass == 2 ? 64 : 52;
    Bytes h;
    if (f.size < 6 || !f.read(0, f.size < 64 ? f.size : 64, h)) {
        why = truncated(f.size, nativeHeader);
        return false;
    }
    const unsigned elfClass = h[4], data = h[5];
    if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2)) {
        why = "not a module (damaged ELF header)";
        return false;
    }
    const bool wide = elfClass == 2, big = data == 2;
    const uint64_t headerSize = wide ? 64 : 52;
    if (f.size < headerSize) {
        why = truncated(f.size, headerSize);
        return false;
    }
    const unsigned type = unsigned(field(&h[16], 2, big));
    const unsigned machine = unsigned(field(&h[18], 2, big));
    if (elfClass != kElfClass || data != kElfData || (kElfMachine != 0 && machine != kElfMachine)) {
        why = "module is for another machine (" + elfTarget(machine, elfClass, data) +
              "; this host is " + elfMachineName(kElfMachine) + ")";
        return false;
    }
    if (type != 3) { // ET_DYN
        why = type == 1   ? "not a module (an object file)"
              : type == 2 ? "not a module (an executable)"
              : type == 4 ? "not a module (a core dump)"
                          : "not a module (ELF file type " + std::to_string(type) + ")";
        return false;
    }
    e.wide = wide;
    e.big = big;
    e.phoff = field(&h[wide ? 32 : 28], wide ? 8 : 4, big);
    e.shoff = field(&h[wide ? 40 : 32], wide ? 8 : 4, big);
    e.phentsize = field(&h[wide ? 54 : 42], 2, big);
    e.phnum = field(&h[wide ? 56 : 44], 2, big);
    e.shentsize = field(&h[wide ? 58 : 46], 2, big);
    e.shnum = field(&h[wide ? 60 : 48], 2, big);
    return true;
}

// `needed`: where the program and section header tables end, within the file.
bool checkElfTables(const ModuleFile& f, const ElfHeader& e, uint64_t& needed, std::string& why) {
    if (e.phnum == 0 || e.phentsize != (e.wide ? 56u : 32u) ||
        (e.shnum != 0 && e.shentsize != (e.wide ? 64u : 40u))) {
        why = "module header is damaged (program or section header sizes)";
        return false;
    }
    uint64_t phEnd = 0, shEnd = 0;
    if (!extent(e.phoff, e.phnum, e.phentsize, phEnd) ||
        !extent(e.shoff, e.shnum, e.shentsize, shEnd)) {
        why = "module header is damaged (header tables out of range)";
        return false;
    }
    needed = phEnd > shEnd ? phEnd : shEnd;
    if (needed > f.size) {
        why = truncated(f.size, needed);
        return false;
    }
    return true;
}

// Every segment within the file, and one of them loadable.
bool checkElfSegments(const ModuleFile& f, const ElfHeader& e, uint64_t needed, std::string& why) {
    Bytes table;
    if (!f.read(e.phoff, e.phnum * e.phentsize, table)) {
        why = "module cannot be read";
        return false;
    }
    bool loadable = false;
    for (uint64_t i = 0; i < e.phnum; ++i) {
        const unsigned char* p = &table[static_cast<size_t>(i * e.phentsize)];
        const uint64_t segmentType = field(p, 4, e.big);
        const uint64_t offset = field(p + (e.wide ? 8 : 4), e.wide ? 8 : 4, e.big);
        const uint64_t fileSize = field(p + (e.wide ? 32 : 16), e.wide ? 8 : 4, e.big);
        if (segmentType == 0) continue;        // PT_NULL
        if (segmentType == 1) loadable = true; // PT_LOAD
        uint64_t end = 0;
        if (!extent(offset, 1, fileSize, end)) {
            why = "module header is damaged (a segment out of range)";
            return false;
        }
        if (end > needed) needed = end;
    }
    if (needed > f.size) {
        why = truncated(f.size, needed);
        return false;
    }
    if (!loadable) {
        why = "not a module (no loadable segments)";
        return false;
    }
    return true;
}

bool checkElf(const ModuleFile& f, std::string& why) {
    ElfHeader e;
    uint64_t needed = 0;
    // a shared object for this machine
    if (!readElfHeader(f, e, why)) return false;
    // header tables within the file
    if (!checkElfTables(f, e, needed, why)) return false;
    // segments within the file, one loadable
    return checkElfSegments(f, e, needed, why);
}
#endif

} // namespace

bool checkModuleHeaders(const std::string& path, std::string& why) {
    uint64_t size = 0;
#if defined(_WIN32)
    struct _stat64 info;
    if (_stat64(path.c_str(), &info) != 0) return true;
    const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return true;
    const bool regular = S_ISREG(info.st_mode);
#endif
    if (!regular) {
        // Opening a FIFO or a device to look at it could block forever.
        why = "not a module (not a regular file)";
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return true;
    const ModuleFile module{file, size};
    Bytes magic;
    bool ok = true;
    const bool elf = size >= 4 && module.read(0, 4, magic) && magic[0] == 0x7F && magic[1] == 'E' &&
                     magic[2] == 'L' && magic[3] == 'F';
    const bool mz =
        !elf && size >= 2 && module.read(0, 2, magic) && magic[0] == 'M' && magic[1] == 'Z';
#if defined(_WIN32)
    if (mz) {
        ok = checkPe(module, why);
    } else {
        ok = false;
        why = elf ? "module is for another system (an ELF module; this host loads Windows DLLs)"
                  : "not a module";
    }
#else
    if (elf) {
        ok = checkElf(module, why);
    } else {
        ok = false;
        why = mz ? "module is for another system (a Windows DLL; this host loads ELF modules)"
                 : "not a module";
    }
#endif
    std::fclose(file);
    return ok;
}

} // namespace fhost
