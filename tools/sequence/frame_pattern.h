#pragma once
// Internal to the sequence library: where the frame number stands in a typed pattern, and the
// numbered names found on disk around it.

#include <cstdint>
#include <string>
#include <vector>

namespace sequence_detail {

// How the user wrote the frame number; hints are given back in the same form.
enum class FieldForm { Placeholder, Printf, Dollar, FromFile };

// A path with one frame number in it: before + number + after. The number stands either in the
// file name, or in one folder name with `below` naming the file inside that folder.
struct FramePattern {
    FieldForm form = FieldForm::Placeholder;
    char placeholder = '#';
    int minDigits = 1;       // a run of N placeholders, %0Nd and $FN ask for at least N digits
    bool exactWidth = false; // --padding: exactly this padding, nothing found on disk overrides it
    std::string folder;      // the folder listed to find numbers ("" for the current folder)
    std::string prefix;      // the listed entries' names: prefix + digits + suffix
    std::string suffix;
    std::string below;     // "" for a number in the file name, else "/mesh.obj"
    std::string mustMatch; // FromFile: the digits of the file the user picked
};

// Reads the frame field of a typed pattern. Returns false with a message for a malformed one.
// Sets `hasField` false when the text holds no frame field at all (a file or folder name).
bool parseFramePattern(const std::string& typed, char placeholder, FramePattern& out,
                       bool& hasField, std::string& error);

// The pattern of the file `path`: the last run of digits in its name is the frame number.
// False when the name holds no digits.
bool patternOfFile(const std::string& path, FramePattern& out);

// The folder part of a path ("" when there is none) and the rest.
void splitFolder(const std::string& path, std::string& folder, std::string& leaf);
// folder joined with name ("" folder: name alone).
std::string joinFolder(const std::string& folder, const std::string& name);

// The pattern shown back to the user with the number written for `padding` digits in the form
// the user typed it (walk_####.obj, walk_%04d.obj, walk_$F4.obj), relative to its folder when
// `relative`.
std::string patternText(const FramePattern& pattern, int padding, bool relative);

// One numbered entry of a listed folder.
struct NumberedEntry {
    std::string digits;
    int32_t number;
    enum Kind { File, Folder, Other } kind; // Other: a broken link, a pipe, a device
};

// Entries of `pattern.folder` named prefix + digits + suffix (for a number in a folder name: the
// folders of that name that hold `below`). False with a message when the folder cannot be read.
bool listNumberedEntries(const FramePattern& pattern, std::vector<NumberedEntry>& out,
                         std::string& error);

// Other numbered sequences of the folder whose names end like `suffix` (same extension), as
// "run_####.obj (24 files)", largest first, at most `limit`.
std::vector<std::string> otherSequences(const FramePattern& pattern, size_t limit);

// The one sequence of .obj files in `folder`; false with a message when there is none or more.
bool soleSequenceInFolder(const std::string& folder, FramePattern& out, std::string& error);

} // namespace sequence_detail
