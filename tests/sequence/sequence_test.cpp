// The sequence library: every pattern form against files on disk, frame ranges, the node
// attributes that name the same files, and frames converted in parallel in order.
#include "convert_frames.h"
#include "kvt_frameNaming.h"
#include "sequence.h"
#include "temp_files.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using fraskel_test::TempDirBase;

namespace {

// Every file the folder writes holds this one-triangle OBJ, so every written frame parses and
// converts; a frame fails only where a test overwrites or removes its file.
const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

std::vector<std::string> numbered(const std::string& prefix, int first, int last, int padding,
                                  const std::string& suffix) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i)
        names.push_back(prefix + kvt::frameText(i, padding > 0, padding) + suffix);
    return names;
}

// A temporary folder that takes names relative to itself; names may hold subfolders, spaces and
// non-ASCII letters, and go through u8path so their UTF-8 text becomes a path on any platform.
class SequenceFolder : public TempDirBase {
public:
    SequenceFolder() : TempDirBase({}, "fraskel_sequence_") {}
    void add(const std::vector<std::string>& names) const {
        for (const std::string& name : names) {
            // Parent folders are created first so names such as "shots/f0001/mesh.obj" can be
            // written; create_directories does nothing for folders that already exist.
            fs::create_directories((path() / fs::u8path(name)).parent_path());
            write(name, kTriangle);
        }
    }
    // Returns the full path as UTF-8 text, the form the patterns are passed in and the expected
    // messages are compared in; a trailing slash in the name, as in "only/", stays in the result.
    std::string operator/(const std::string& name) const {
        return (path() / fs::u8path(name)).u8string();
    }
};

// Resolves `pattern` with the command-line options `args` ("--start=3 --stop 5").
bool resolveWith(const std::string& pattern, std::vector<std::string> args, Sequence& out,
                 std::string& error) {
    SequenceOptions options;
    // The pointers point into the by-value copy of args, so they stay valid until resolveSequence
    // returns.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    // Each call reads the entry at i and returns how many entries it used, so an option with its
    // value as the next entry must move i past both; 0 means the entry is not a sequence option,
    // and a negative value means the option was refused.
    for (int i = 0; i < int(argv.size());) {
        const int used = parseSequenceOption(int(argv.size()), argv.data(), i, options, error);
        if (used <= 0) {
            // Only the 0 case needs a message here; on a negative return parseSequenceOption has
            // already filled error, as the BadValuesAreRefusedWithTheOptionNamed test checks.
            if (used == 0) error = "not a sequence option: " + args[size_t(i)];
            return false;
        }
        i += used;
    }
    // All options are parsed before the pattern is resolved, so a bad option stops the call before
    // any folder is read.
    return resolveSequence(pattern, options, out, error);
}

// Every frame the node would name is the frame's own path, and the frames found exist.
void expectNodeNamesTheFrames(const Sequence& s) {
    const NodeSettings& n = s.node;
    // find and rfind agree only when the padding character occurs at most once, so the node names
    // a frame with a single placeholder character and takes the width from paddingSize, not from
    // the length of a run such as "####".
    EXPECT_EQ(n.filename.find(n.paddingChar), n.filename.rfind(n.paddingChar)) << n.filename;
    for (const SequenceFrame& f : s.frames) {
        // Substituting each frame's number, written with the node's leadingZeros and paddingSize,
        // must give back the frame's path exactly, so the node and the frame list cannot name
        // different files.
        EXPECT_EQ(kvt::substituteFrame(n.filename.data(), n.filename.size(), n.paddingChar,
                                       kvt::frameText(f.number, n.leadingZeros, n.paddingSize)),
                  f.path);
        // symlink_status is used so that a dangling link counts as present, as
        // LinksAreFollowedAndBrokenOnesAreFramesThatFail expects of s_4.obj.
        EXPECT_EQ(f.exists, fs::exists(fs::symlink_status(fs::u8path(f.path)))) << f.path;
        // Turning the frame's scene frame back through the node's start, stop and display frames
        // must return the frame's own number.
        EXPECT_EQ(kvt::frameForTime(sceneFrameOf(s, f), n.startFrame, n.stopFrame, n.displayFrame),
                  f.number);
    }
}

struct FormCase {
    const char* label;
    std::string pattern; // relative to the folder; "DIR" stands for the folder itself
    std::vector<std::string> args;
    // Numbers expected on the first and last frame found.
    int32_t first, last;
    // Expected count of frames, missing ones included: the gap case finds 3 files but 4 frames.
    size_t frames;
    // Expected width of the frame number; 0 means unpadded, and leadingZeros must then be off.
    int padding;
};

class PatternForms : public ::testing::TestWithParam<FormCase> {};

// Every set lives in the same folder, so each pattern has to pick its own files out from among its
// neighbours.
TEST_P(PatternForms, FindTheFilesOnDisk) {
    const FormCase& c = GetParam();
    SequenceFolder dir;
    dir.add(numbered("wave_", 1, 24, 4, ".obj"));
    dir.add(numbered("bare.", 1, 10, 0, ".obj"));
    dir.add(numbered("shots/f", 1, 3, 4, "/mesh.obj"));
    dir.add(numbered("gap/x_", 1, 2, 0, ".obj"));
    // only/ holds a text file beside its run, so the folder form has a file without a frame number
    // to pass over; the take#2 names carry a '#' of their own, which the OtherPlaceholder case
    // avoids with --char @.
    dir.add({"gap/x_4.obj", "only/run_001.obj", "only/run_002.obj", "only/notes.txt",
             "wide/take#2_0001.obj", "wide/take#2_0002.obj"});
    dir.add(numbered("my wave ü/wave ü_", 1, 3, 2, ".obj"));
    // "DIR/" becomes the only/ subfolder with its trailing slash, "DIR" the folder path itself,
    // and any other pattern is joined to the folder.
    const std::string pattern = c.pattern == "DIR"    ? dir.path().u8string()
                                : c.pattern == "DIR/" ? dir / "only/"
                                                      : dir / c.pattern;
    Sequence s;
    std::string error;
    ASSERT_TRUE(resolveWith(pattern, c.args, s, error)) << error;
    // ASSERT stops the test here, so front() and back() below never run on an empty frame list.
    ASSERT_EQ(s.frames.size(), c.frames);
    EXPECT_EQ(s.frames.front().number, c.first);
    EXPECT_EQ(s.frames.back().number, c.last);
    EXPECT_EQ(s.padding, c.padding);
    EXPECT_EQ(s.node.leadingZeros, c.padding > 0);
    EXPECT_EQ(s.node.paddingSize, c.padding);
    expectNodeNamesTheFrames(s);
}

// Worked cases: "wave_#.obj" still finds 24 files of width 4, since the width on disk wins over a
// shorter run; "gap/x_#.obj" sees 1, 2 and 4 and gives 4 frames with frame 3 missing;
// "bare.##.obj" with --padding 2 keeps only bare.10.obj, the one two-digit name; "--frames 2-9x2"
// gives 2, 4, 6, 8; the wide window gives 5000 frames from 10 files.
INSTANTIATE_TEST_SUITE_P(
    Sequence, PatternForms,
    ::testing::Values(
        FormCase{"HashRun", "wave_####.obj", {}, 1, 24, 24, 4},
        FormCase{"ShorterHashRunTakesThePaddingOnDisk", "wave_#.obj", {}, 1, 24, 24, 4},
        FormCase{"ThreeHashesOnFourDigits", "wave_###.obj", {}, 1, 24, 24, 4},
        FormCase{"PrintfWidth", "wave_%04d.obj", {}, 1, 24, 24, 4},
        FormCase{"PrintfPlain", "wave_%d.obj", {}, 1, 24, 24, 4},
        FormCase{"DollarWidth", "wave_$F4.obj", {}, 1, 24, 24, 4},
        FormCase{"DollarBraced", "wave_${F4}.obj", {}, 1, 24, 24, 4},
        FormCase{"DollarPlain", "wave_$F.obj", {}, 1, 24, 24, 4},
        FormCase{"OneFileOfTheSequence", "wave_0001.obj", {}, 1, 24, 24, 4},
        FormCase{"AFileInTheMiddle", "wave_0017.obj", {}, 1, 24, 24, 4},
        FormCase{"FolderWithSlash", "DIR/", {}, 1, 2, 2, 3},
        FormCase{"UnpaddedNumbers", "bare.#.obj", {}, 1, 10, 10, 0},
        FormCase{"PaddingForcedTakesOnlyThose", "bare.##.obj", {"--padding", "2"}, 10, 10, 1, 2},
        FormCase{"NumberInAFolderName", "shots/f####/mesh.obj", {}, 1, 3, 3, 4},
        FormCase{"GapIsAMissingFrame", "gap/x_#.obj", {}, 1, 4, 4, 0},
        FormCase{"StartAndStopWithEquals", "wave_####.obj", {"--start=3", "--stop=5"}, 3, 5, 3, 4},
        FormCase{"FramesWithStep", "wave_####.obj", {"--frames", "2-9x2"}, 2, 8, 4, 4},
        FormCase{"OneFrame", "wave_####.obj", {"--frames=7"}, 7, 7, 1, 4},
        FormCase{"WideWindowWhenAskedFor",
                 "bare.#.obj",
                 {"--stop", "5000", "--allow-wide-range"},
                 1,
                 5000,
                 5000,
                 0},
        FormCase{"OtherPlaceholder", "wide/take#2_@@@@.obj", {"--char", "@"}, 1, 2, 2, 4},
        FormCase{"SpacesAndNonAsciiLetters", "my wave ü/wave ü_##.obj", {}, 1, 3, 3, 2}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.label); });

struct RefusalCase {
    const char* label;
    std::string pattern;
    std::vector<std::string> args;
    // Each piece must appear in the error message; "DIR" is replaced by the folder's path before
    // the search.
    std::vector<std::string> says; // pieces of the message, "DIR" for the folder
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// The folder holds one layout for every refusal: dirs/ has folders named like frames, two/ holds
// two numbered sets, and still.obj has no number.
TEST_P(Refusals, SayWhatWasLookedForAndWhatIsThere) {
    const RefusalCase& c = GetParam();
    SequenceFolder dir;
    dir.add(numbered("wave_", 1, 24, 4, ".obj"));
    dir.add(numbered("bare.", 1, 10, 0, ".obj"));
    dir.add(numbered("run_", 1, 3, 4, ".obj"));
    dir.add(numbered("two/a_", 1, 3, 0, ".obj"));
    dir.add(numbered("two/b_", 1, 3, 0, ".obj"));
    dir.add(numbered("shots/f", 1, 3, 4, "/mesh.obj"));
    // Folders, not files, carry the frame names here, for the PatternNamesFolders case.
    fs::create_directories(dir.path() / "dirs/walk_0001.obj");
    fs::create_directories(dir.path() / "dirs/walk_0002.obj");
    dir.add({"still.obj"});
    Sequence s;
    std::string error;
    // The pieces are checked whether or not resolution fails, so a wrongly accepted pattern also
    // shows what message it lacked.
    EXPECT_FALSE(resolveWith(dir / c.pattern, c.args, s, error));
    for (std::string piece : c.says) {
        const size_t at = piece.find("DIR");
        // Only the first "DIR" in a piece is replaced.
        if (at != std::string::npos) piece.replace(at, 3, dir.path().u8string());
        // The folder separator the system writes is not what is being checked.
        std::replace(piece.begin(), piece.end(), '\\', '/');
        std::string said = error;
        // The message gets the same mapping, so both sides are compared with forward slashes.
        std::replace(said.begin(), said.end(), '\\', '/');
        EXPECT_NE(said.find(piece), std::string::npos) << "'" << piece << "' not in: " << error;
    }
}

// Worked cases: six hashes against four-digit names suggest the four-hash form; "bare.##.obj"
// names only bare.10.obj, 1 of the 10 files, so the message suggests both "bare.#.obj" and
// --padding 2; a wanted file that does not exist, wave_0030.obj, still points to the set beside
// it.
INSTANTIATE_TEST_SUITE_P(
    Sequence, Refusals,
    ::testing::Values(
        RefusalCase{"LongerRunThanOnDisk",
                    "wave_######.obj",
                    {},
                    {"found wave_0001.obj … wave_0024.obj (24 files): try DIR/wave_####.obj"}},
        RefusalCase{"RunNamesOnlySomeOfTheFiles",
                    "bare.##.obj",
                    {},
                    {"names 1 of the 10 files", "bare.1.obj … bare.10.obj", "try DIR/bare.#.obj",
                     "--padding 2"}},
        RefusalCase{"PrintfHintInTheSameForm", "wave_%06d.obj", {}, {"try DIR/wave_%04d.obj"}},
        RefusalCase{"NothingLikeIt",
                    "walk_####.obj",
                    {},
                    {"no DIR/walk_####.obj", "wave_####.obj (24 files)"}},
        RefusalCase{"MissingPickedFile", "wave_0030.obj", {}, {"try DIR/wave_####.obj"}},
        RefusalCase{"WindowMuchWiderThanTheFiles",
                    "bare.#.obj",
                    {"--stop", "100000"},
                    {"asks for 100000 frames", "--allow-wide-range"}},
        RefusalCase{"WindowBackwards",
                    "wave_####.obj",
                    {"--start", "9", "--stop", "3"},
                    {"before it starts"}},
        RefusalCase{"FramesAndStartTogether",
                    "wave_####.obj",
                    {"--frames", "1-3", "--start", "2"},
                    {"not both"}},
        RefusalCase{"PlaceholderInFolderAndFile",
                    "shots/f####/mesh_####.obj",
                    {},
                    {"folder name and in the file name"}},
        RefusalCase{"TwoPlaces", "a#b#c.obj", {}, {"2 places", "--char"}},
        RefusalCase{"PrintfWithSpaces", "wave_%4d.obj", {}, {"'%4d'", "%0Nd"}},
        RefusalCase{"PrintfLeftAligned", "wave_%-4d.obj", {}, {"'%-4d'"}},
        RefusalCase{"PrintfZeroWidth", "wave_%00d.obj", {}, {"'%00d'"}},
        RefusalCase{"DollarZeroWidth", "wave_$F0.obj", {}, {"'$F0'"}},
        RefusalCase{"PatternNamesFolders", "dirs/walk_####.obj", {}, {"names folders, not files"}},
        RefusalCase{"FolderOfManySequences",
                    "two",
                    {},
                    {"2 numbered sets", "a_#.obj (3 files)", "name one"}},
        RefusalCase{"NoSuchFolder", "nowhere/walk_####.obj", {}, {"no folder DIR/nowhere"}},
        RefusalCase{"FileWithoutNumber", "still.obj", {}, {"no frame number in its name"}},
        RefusalCase{"PatternEndsInAFolder", "shots/f####/", {}, {"ends in a folder"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // The label becomes the test's name.
        return std::string(info.param.label);
    });

// Each case is parsed alone from index 0; a refused option must return -1 and name the option or
// the reason, and "--stop" with nothing after it must not read past the end of argv.
TEST(SequenceOptions, BadValuesAreRefusedWithTheOptionNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Case& c : std::vector<Case>{{{"--start", "x"}, "--start: 'x'"},
                                           {{"--start=-1"}, "--start: '-1'"},
                                           {{"--stop"}, "--stop needs a value"},
                                           {{"--frames=9-3"}, "ends before it starts"},
                                           {{"--frames", "1-9x0"}, "step"},
                                           {{"--char", "ab"}, "--char takes one character"},
                                           {{"--padding", "99"}, "--padding: '99'"}}) {
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        SequenceOptions options;
        std::string error;
        EXPECT_EQ(parseSequenceOption(int(argv.size()), argv.data(), 0, options, error), -1);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // An option the sequence parser does not know returns 0, not -1, which is how resolveWith
    // tells an unknown option from a bad one.
    std::string unrelated = "--jobs", error;
    char* argv[] = {&unrelated[0]};
    SequenceOptions options;
    EXPECT_EQ(parseSequenceOption(1, argv, 0, options, error), 0);
}

// A single "#" still resolves to width 5 from disk; the last name, many_10000.obj, fills all five
// digits with no leading zero.
TEST(SequenceFolders, TenThousandFilesResolve) {
    SequenceFolder dir;
    dir.add(numbered("many_", 1, 10000, 5, ".obj"));
    Sequence s;
    std::string error;
    ASSERT_TRUE(resolveWith(dir / "many_#.obj", {}, s, error)) << error;
    EXPECT_EQ(s.frames.size(), 10000u);
    EXPECT_EQ(s.frames.back().name, "many_10000.obj");
    EXPECT_EQ(s.padding, 5);
}

#if !defined(_WIN32)
// s_3.obj links to a real file and s_4.obj to nothing; both count as existing when resolving, and
// only conversion finds s_4.obj unreadable.
TEST(SequenceFolders, LinksAreFollowedAndBrokenOnesAreFramesThatFail) {
    SequenceFolder dir;
    dir.add({"real.obj"});
    dir.add(numbered("s_", 1, 2, 0, ".obj"));
    fs::create_symlink(dir / "real.obj", dir / "s_3.obj");
    fs::create_symlink(dir / "nothing.obj", dir / "s_4.obj");
    Sequence s;
    std::string error;
    ASSERT_TRUE(resolveWith(dir / "s_#.obj", {}, s, error)) << error;
    ASSERT_EQ(s.frames.size(), 4u);
    EXPECT_TRUE(s.frames[2].exists);
    EXPECT_TRUE(s.frames[3].exists);
    std::vector<ConvertedFrame> got;
    // Two jobs; returning true keeps delivery going to the last frame.
    convertFrames(s, ConvertOptions{2, false}, [&](ConvertedFrame& f) {
        got.push_back(f);
        return true;
    });
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[2].ok) << got[2].error;
    EXPECT_FALSE(got[3].ok);
    EXPECT_NE(got[3].error.find("s_4.obj: no such file"), std::string::npos) << got[3].error;
}

TEST(SequenceFolders, AnUnreadableFolderIsNamed) {
    // Mode 0 does not keep root out, so the refusal could not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    SequenceFolder dir;
    dir.add(numbered("locked/s_", 1, 2, 0, ".obj"));
    ::chmod((dir / "locked").c_str(), 0);
    Sequence s;
    std::string error;
    EXPECT_FALSE(resolveWith(dir / "locked/s_#.obj", {}, s, error));
    ::chmod((dir / "locked").c_str(), 0755);
    EXPECT_NE(error.find("cannot read " + (dir / "locked")), std::string::npos) << error;
}
#endif

TEST(ConvertFrames, DeliversEveryFrameInOrderWithItsReason) {
    SequenceFolder dir;
    dir.add(numbered("f_", 1, 9, 2, ".obj"));
    dir.write("f_05.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n");
    dir.remove("f_07.obj");
    Sequence s;
    std::string error;
    ASSERT_TRUE(resolveWith(dir / "f_##.obj", {}, s, error)) << error;
    // 1, 3 and 16 jobs must give the same frame order and the same errors; 16 jobs is more than
    // the 9 frames.
    for (unsigned jobs : {1u, 3u, 16u}) {
        std::vector<int32_t> order;
        std::vector<std::string> errors;
        const bool completed =
            convertFrames(s, ConvertOptions{jobs, false}, [&](ConvertedFrame& f) {
                order.push_back(f.number);
                if (!f.ok) errors.push_back(f.error);
                // A frame is ok exactly when its converted geometry has vertices.
                EXPECT_EQ(f.ok, f.geometry.vertexCount > 0) << f.number;
                return true;
            });
        EXPECT_TRUE(completed);
        EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << jobs;
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_NE(errors[0].find("f_05.obj:4:"), std::string::npos) << errors[0];
        EXPECT_NE(errors[1].find("f_07.obj: no such file"), std::string::npos) << errors[1];
    }
}

// The callback returns false on its fifth call, when delivered reaches 5; convertFrames then
// returns false and delivers no sixth frame, though 4 jobs are running.
TEST(ConvertFrames, StopsWhenDeliveryAsksTo) {
    SequenceFolder dir;
    dir.add(numbered("f_", 1, 40, 0, ".obj"));
    Sequence s;
    std::string error;
    ASSERT_TRUE(resolveWith(dir / "f_#.obj", {}, s, error)) << error;
    int delivered = 0;
    EXPECT_FALSE(convertFrames(s, ConvertOptions{4, false},
                               [&](ConvertedFrame&) { return ++delivered < 5; }));
    EXPECT_EQ(delivered, 5);
}

// Only a run of three or more numbers becomes a range: 7, 8, 9 gives "7-9" while 12, 13 stay
// apart; an empty list gives empty text.
TEST(SequenceText, NumbersAsRanges) {
    EXPECT_EQ(frameRangeText({1, 2, 3, 4}), "1-4");
    EXPECT_EQ(frameRangeText({3, 7, 8, 9, 12, 13}), "3, 7-9, 12, 13");
    EXPECT_EQ(frameRangeText({}), "");
}

} // namespace
