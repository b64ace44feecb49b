// Frame fields in typed patterns (runs of a placeholder, %0Nd, $FN) and the numbered entries of a
// folder that a pattern can name.
#include "frame_pattern.h"

#include "sequence.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace sequence_detail {

namespace {

// Widths beyond this cannot name a file anyone writes; refusing them keeps names short.
constexpr int kMaxWidth = 32;
// A folder holding more entries than this is not a sequence folder.
constexpr size_t kMaxFolderEntries = 2000000;

bool isSeparator(char c) {
#if defined(_WIN32)
    // Windows paths accept both slashes; elsewhere only '/' separates.
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole decimal number from 1 to kMaxWidth, or 0.
int widthOf(const std::string& digits) {
    // More than three characters is refused before parsing, and callers pass digits only: "032"
    // gives 32, while "033" and "0" give 0.
    if (digits.empty() || digits.size() > 3) return 0;
    int width = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), width);
    return width >= 1 && width <= kMaxWidth ? width : 0;
}

// A frame-number field found while parsing; begin and end are both the literal's length at that
// point, since the field adds no literal text.
struct Field {
    FieldForm form;
    int width;
    size_t begin, end; // in the literal text built so far: the field sits at `begin`
};

// printf-style field at typed[i] == '%': consumed length (0: not a field), or -1 when invalid.
int readPrintfField(const std::string& typed, size_t i, int& width, std::string& error) {
    // Flags, widths and precisions are skipped to reach the conversion letter; the '\0' test is
    // needed because strchr also matches the string's terminator. Only %d (width 1) or 0 plus a
    // width (%04d: width 4, 4 characters consumed) is accepted; %5d, %-3d or %0d set the error,
    // and a directive not ending in d or i, such as %s, stays plain text.
    size_t j = i + 1;
    while (j < typed.size() && std::strchr("-+ #0123456789.", typed[j]) && typed[j] != '\0')
        ++j;
    if (j >= typed.size() || (typed[j] != 'd' && typed[j] != 'i')) return 0;
    const std::string directive = typed.substr(i + 1, j - i - 1);
    if (directive.empty()) {
        width = 1;
    } else if (directive.size() >= 2 && directive[0] == '0' &&
               std::all_of(directive.begin() + 1, directive.end(), isDigit) &&
               widthOf(directive.substr(1))) {
        width = widthOf(directive.substr(1));
    } else {
        error =
            "'" + typed.substr(i, j - i + 1) + "' is not a frame number format the tool reads: " +
            "use %d (no padding) or %0Nd (N digits, N from 1 to " + std::to_string(kMaxWidth) + ")";
        return -1;
    }
    return static_cast<int>(j - i + 1);
}

// $F, $FN or ${F}, ${FN} at typed[i] == '$': consumed length (0: not a field), -1 when invalid.
int readDollarField(const std::string& typed, size_t i, int& width, std::string& error) {
    // $F4 gives width 4 and length 3, ${F} width 1 and length 4; ${FOO} (no '}' right after the
    // digits) and $F followed by a letter or underscore are not fields, so other variables pass
    // through as text, while $F0 or $F99 is an error.
    const bool braced = typed.compare(i, 3, "${F") == 0;
    if (!braced && typed.compare(i, 2, "$F") != 0) return 0;
    size_t j = i + (braced ? 3 : 2);
    const size_t digitsBegin = j;
    while (j < typed.size() && isDigit(typed[j]))
        ++j;
    const std::string digits = typed.substr(digitsBegin, j - digitsBegin);
    if (braced) {
        if (j >= typed.size() || typed[j] != '}') return 0;
        ++j;
    } else if (digits.empty() && j < typed.size() &&
               (std::isalpha(static_cast<unsigned char>(typed[j])) || typed[j] == '_')) {
        return 0; // another variable, e.g. $FOO
    }
    if (digits.empty()) {
        width = 1;
    } else if (!(width = widthOf(digits))) {
        error = "'" + typed.substr(i, j - i) + "' is not a frame number format the tool reads: " +
                "use $F (no padding) or $FN (N digits, N from 1 to " + std::to_string(kMaxWidth) +
                ")";
        return -1;
    }
    return static_cast<int>(j - i);
}

// The digits of `name` between prefix and suffix, when that is all digits.
bool numberBetween(const std::string& name, const std::string& prefix, const std::string& suffix,
                   std::string& digits, int32_t& number) {
    // The name must be longer than prefix plus suffix, so at least one digit lies between them;
    // more than kMaxWidth digits, any non-digit, or a value above kMaxFrameNumber rejects it.
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > static_cast<size_t>(kMaxWidth)) return false;
    if (!std::all_of(digits.begin(), digits.end(), isDigit)) return false;
    int64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > kMaxFrameNumber) return false;
    number = static_cast<int32_t>(value);
    return true;
}

// Splits a name at its last run of digits; false when it has none.
bool splitAtLastNumber(const std::string& name, std::string& prefix, std::string& digits,
                       std::string& suffix) {
    // Scans from the end: "shot_v2_0012.obj" splits into "shot_v2_", "0012" and ".obj", so earlier
    // numbers stay in the prefix.
    size_t end = name.size();
    while (end > 0 && !isDigit(name[end - 1]))
        --end;
    if (end == 0) return false;
    size_t begin = end;
    while (begin > 0 && isDigit(name[begin - 1]))
        --begin;
    prefix = name.substr(0, begin);
    digits = name.substr(begin, end - begin);
    suffix = name.substr(end);
    return true;
}

bool endsWithObj(const std::string& name) {
    // Compares the last four characters case-insensitively, so MESH.OBJ counts too.
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".obj";
}

std::string extensionOf(const std::string& name) {
    // From the last dot on: "a.tar.obj" gives ".obj"; a name with no dot gives an empty string.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string folderShown(const std::string& folder) {
    // An empty folder means the working directory in every message.
    return folder.empty() ? std::string("the current folder") : folder;
}

// Numbered sequences of a folder's entries, by name around the last run of digits.
struct Group {
    std::string prefix, suffix;
    size_t count = 0;
    // Each zero-padded name seen overwrites this, so the last one wins when widths differ.
    size_t paddedWidth = 0; // digits of a zero-padded number seen, 0 when none
};

// keep filters names with the caller's user pointer. Entries are grouped by the text around their
// last number, so f_0001.obj and f_0002.obj form one group of two. The map orders groups by prefix
// and suffix, and the stable sort then puts larger groups first while keeping that order among
// equal counts. A read error or more than kMaxFolderEntries entries fails with a message.
bool groupFolder(const std::string& folder, bool (*keep)(const std::string&, const void*),
                 const void* user, std::vector<Group>& groups, std::string& error) {
    std::map<std::pair<std::string, std::string>, Group> byName;
    std::error_code ec;
    size_t seen = 0;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::u8path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (++seen > kMaxFolderEntries) {
            error = folderShown(folder) + " holds more than " + std::to_string(kMaxFolderEntries) +
                    " entries";
            return false;
        }
        const std::string name = it->path().filename().u8string();
        if (!keep(name, user)) continue;
        std::string prefix, digits, suffix;
        if (!splitAtLastNumber(name, prefix, digits, suffix)) continue;
        Group& g = byName[{prefix, suffix}];
        g.prefix = prefix;
        g.suffix = suffix;
        ++g.count;
        // A single digit, or digits not starting with 0, says nothing about padding.
        if (digits.size() > 1 && digits[0] == '0') g.paddedWidth = digits.size();
    }
    if (ec) {
        error = "cannot read " + folderShown(folder) + ": " + ec.message();
        return false;
    }
    for (auto& entry : byName)
        groups.push_back(entry.second);
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.count > b.count; });
    return true;
}

// Prefix "f_", padded width 4, suffix ".obj" and 12 files give "f_####.obj (12 files)"; an
// unpadded group shows one '#'.
std::string groupText(const Group& g) {
    return g.prefix + std::string(std::max<size_t>(g.paddedWidth, 1), '#') + g.suffix + " (" +
           std::to_string(g.count) + (g.count == 1 ? " file)" : " files)");
}

} // namespace

// Splits at the last separator: "a/b/c.obj" gives "a/b" and "c.obj", "/c.obj" gives "/" and
// "c.obj", and a path without a separator has an empty folder.
void splitFolder(const std::string& path, std::string& folder, std::string& leaf) {
    size_t sep = path.size();
    while (sep > 0 && !isSeparator(path[sep - 1]))
        --sep;
    if (sep == 0) {
        folder.clear();
        leaf = path;
        return;
    }
    leaf = path.substr(sep);
    // Keep a root folder ("/") whole; drop the separator otherwise.
    folder = sep == 1 ? path.substr(0, 1) : path.substr(0, sep - 1);
}

std::string joinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // No second separator is added after one that is already there.
    if (isSeparator(folder.back())) return folder + name;
    return folder + "/" + name;
}

// The literal collects every character that is not a field, so a field's begin is where its digits
// would go. Exactly one field is allowed; the text before it splits into folder and prefix, and
// the text after it splits at the first separator into suffix and below: "shots/f####/mesh.obj"
// gives folder "shots", prefix "f", suffix "" and below "/mesh.obj". Returning true with hasField
// false means a plain path.
bool parseFramePattern(const std::string& typed, char placeholder, FramePattern& out,
                       bool& hasField, std::string& error) {
    std::string literal; // the typed text with the fields taken out and %% unescaped
    std::vector<Field> fields;
    for (size_t i = 0; i < typed.size();) {
        const char c = typed[i];
        int width = 0, length = 0;
        FieldForm form = FieldForm::Placeholder;
        // The placeholder is tested first, so a placeholder of '%' or '$' is read as a run, never
        // as a printf or dollar field; the run's length is its width (#### is 4).
        if (c == placeholder) {
            while (i + static_cast<size_t>(length) < typed.size() &&
                   typed[i + static_cast<size_t>(length)] == placeholder)
                ++length;
            width = length;
            if (width > kMaxWidth) {
                error = "a run of " + std::to_string(width) + " '" + std::string(1, placeholder) +
                        "' asks for " + std::to_string(width) + " digits; at most " +
                        std::to_string(kMaxWidth);
                return false;
            }
        } else if (c == '%' && i + 1 < typed.size() && typed[i + 1] == '%') {
            // %% becomes one literal '%' and is never a field.
            literal += '%';
            i += 2;
            continue;
        } else if (c == '%') {
            form = FieldForm::Printf;
            length = readPrintfField(typed, i, width, error);
        } else if (c == '$') {
            form = FieldForm::Dollar;
            length = readDollarField(typed, i, width, error);
        }
        if (length < 0) return false;
        // Zero length: the character is ordinary text.
        if (length == 0) {
            literal += c;
            ++i;
            continue;
        }
        fields.push_back(Field{form, width, literal.size(), literal.size()});
        i += static_cast<size_t>(length);
    }
    hasField = !fields.empty();
    if (!hasField) return true;

    const std::string before = literal.substr(0, fields[0].begin);
    const std::string after = literal.substr(fields[0].begin);
    // A separator between the first two fields tells a number in a folder and in the file name
    // apart from several numbers in one name.
    if (fields.size() > 1) {
        const std::string between =
            literal.substr(fields[0].begin, fields[1].begin - fields[0].begin);
        const bool folderAndFile = std::any_of(between.begin(), between.end(), isSeparator);
        error = folderAndFile
                    ? "'" + typed + "' has a frame number in a folder name and in the file name; " +
                          "the tool reads one number per path (shots/f####/mesh.obj)"
                    : "'" + typed + "' has " + std::to_string(fields.size()) +
                          " places for the frame number; a sequence has one (if '" +
                          std::string(1, placeholder) +
                          "' belongs to the name, pick another placeholder with --char)";
        return false;
    }
    out.form = fields[0].form;
    out.placeholder = placeholder;
    out.minDigits = fields[0].width;
    splitFolder(before, out.folder, out.prefix);
    const auto sep = std::find_if(after.begin(), after.end(), isSeparator);
    out.suffix.assign(after.begin(), sep);
    out.below.assign(sep, after.end());
    // A below path ending in a separator names a folder, not a file.
    if (!out.below.empty() && isSeparator(out.below.back())) {
        error = "'" + typed + "' ends in a folder; name the OBJ file inside it";
        return false;
    }
    // A field with no text around it, such as ####, names no file.
    if (out.prefix.empty() && out.suffix.empty() && out.below.empty()) {
        error = "'" + typed + "' names no file around the frame number";
        return false;
    }
    return true;
}

// "out/frame_0042.obj" gives folder "out", prefix "frame_", suffix ".obj" and mustMatch "0042"; a
// leaf without digits returns false with out's folder already set.
bool patternOfFile(const std::string& path, FramePattern& out) {
    std::string leaf, digits;
    splitFolder(path, out.folder, leaf);
    if (!splitAtLastNumber(leaf, out.prefix, digits, out.suffix)) return false;
    out.form = FieldForm::FromFile;
    out.minDigits = 1;
    out.below.clear();
    out.mustMatch = digits;
    return true;
}

// Writes the pattern back in its typed form at the given padding (at least 1): Printf at 4 gives
// %04d, Dollar $F4, Placeholder a run of the placeholder, FromFile a run of '#'. Relative omits
// the folder.
std::string patternText(const FramePattern& pattern, int padding, bool relative) {
    const int width = std::max(padding, 1);
    std::string field;
    switch (pattern.form) {
    case FieldForm::Printf:
        field = width > 1 ? "%0" + std::to_string(width) + "d" : "%d";
        break;
    case FieldForm::Dollar:
        field = width > 1 ? "$F" + std::to_string(width) : "$F";
        break;
    case FieldForm::Placeholder:
        field.assign(static_cast<size_t>(width), pattern.placeholder);
        break;
    case FieldForm::FromFile:
        field.assign(static_cast<size_t>(width), '#');
        break;
    }
    std::string below = pattern.below;
    // below always starts with the separator that ended the suffix, so only that character is
    // rewritten as '/'.
    if (relative && !below.empty()) below[0] = '/';
    const std::string name = pattern.prefix + field + pattern.suffix + below;
    return relative ? name : joinFolder(pattern.folder, name);
}

bool listNumberedEntries(const FramePattern& pattern, std::vector<NumberedEntry>& out,
                         std::string& error) {
    // Entries named prefix, digits, suffix become NumberedEntry values; with below set, the entry
    // must be a folder holding the below path. symlink_status lets a dangling link still count as
    // present, and the status that follows then files it as Other.
    const fs::path folder = pattern.folder.empty() ? fs::path(".") : fs::u8path(pattern.folder);
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) {
        error = "no folder " + pattern.folder + " (looked for " +
                patternText(pattern, pattern.minDigits, true) + " there)";
        return false;
    }
    if (!fs::is_directory(status)) {
        error = pattern.folder + " is not a folder";
        return false;
    }
    size_t seen = 0;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (++seen > kMaxFolderEntries) {
            error = folderShown(pattern.folder) + " holds more than " +
                    std::to_string(kMaxFolderEntries) + " entries";
            return false;
        }
        NumberedEntry entry;
        if (!numberBetween(it->path().filename().u8string(), pattern.prefix, pattern.suffix,
                           entry.digits, entry.number))
            continue;
        std::error_code statusError;
        fs::path file = it->path();
        if (!pattern.below.empty()) {
            // A numbered folder that does not hold the file is no frame of this sequence.
            if (!fs::is_directory(fs::status(file, statusError))) continue;
            file = it->path() / fs::u8path(pattern.below.substr(1));
            if (!fs::exists(fs::symlink_status(file, statusError))) continue;
        }
        const fs::file_status s = fs::status(file, statusError);
        entry.kind = fs::is_regular_file(s) ? NumberedEntry::File
                     : fs::is_directory(s)  ? NumberedEntry::Folder
                                            : NumberedEntry::Other;
        out.push_back(std::move(entry));
    }
    if (ec) {
        error = "cannot read " + folderShown(pattern.folder) + ": " + ec.message();
        return false;
    }
    return true;
}

// Up to limit groups whose names end in the pattern's extension, largest first; a pattern with a
// below path or an unreadable folder gives an empty list, and an empty extension matches every
// non-empty name.
std::vector<std::string> otherSequences(const FramePattern& pattern, size_t limit) {
    std::vector<std::string> found;
    if (!pattern.below.empty()) return found;
    struct Want {
        std::string extension;
    } want{extensionOf(pattern.suffix)};
    auto keep = [](const std::string& name, const void* user) {
        const std::string& ext = static_cast<const Want*>(user)->extension;
        return name.size() > ext.size() &&
               name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    std::vector<Group> groups;
    std::string ignored;
    if (!groupFolder(pattern.folder, keep, &want, groups, ignored)) return found;
    for (const Group& g : groups) {
        if (found.size() >= limit) break;
        found.push_back(groupText(g));
    }
    return found;
}

// Succeeds when there is one group of more than one file beside any number of single numbered
// files, or exactly one single file; groups are sorted by count, so groups[0] is then the
// sequence. Otherwise the error lists up to four groups and suggests the first.
bool soleSequenceInFolder(const std::string& folder, FramePattern& out, std::string& error) {
    auto keep = [](const std::string& name, const void*) { return endsWithObj(name); };
    std::vector<Group> groups;
    if (!groupFolder(folder, keep, nullptr, groups, error)) return false;
    if (groups.empty()) {
        error = "no numbered .obj files in " + folder;
        return false;
    }
    // A lone numbered file (model_v2.obj) beside a sequence is not a second sequence.
    const size_t sequences = static_cast<size_t>(
        std::count_if(groups.begin(), groups.end(), [](const Group& g) { return g.count > 1; }));
    if (sequences > 1 || (sequences == 0 && groups.size() > 1)) {
        error =
            folder + " holds " + std::to_string(groups.size()) + " numbered sets of .obj files: ";
        for (size_t i = 0; i < groups.size() && i < 4; ++i)
            error += (i ? ", " : "") + groupText(groups[i]);
        if (groups.size() > 4) error += ", …";
        error +=
            "; name one, e.g. " +
            joinFolder(folder, groups[0].prefix +
                                   std::string(std::max<size_t>(groups[0].paddedWidth, 1), '#') +
                                   groups[0].suffix);
        return false;
    }
    out.form = FieldForm::FromFile;
    out.minDigits = 1;
    out.folder = folder;
    out.prefix = groups[0].prefix;
    out.suffix = groups[0].suffix;
    out.below.clear();
    out.mustMatch.clear();
    return true;
}

} // namespace sequence_detail
