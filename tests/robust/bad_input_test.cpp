// Bad input through the stand-in host and the sequence node, the way an artist meets it: a good
// frame is shown and cached, then the frame under test is evaluated. A file that cannot be read
// must give a clear message (what, which file, which line), leave the cache and the shown mesh as
// they were and keep serving the good frame; a file that is odd but valid must load.
#include "host_session.h"
#include "node_session.h"

#include <fraskelhost/Host.h>
#include <maya/MFloatPointArray.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using fraskel_test::TempDir;

namespace {

using fraskel_test::gLog;
using fraskel_test::MeshView;

const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const char kQuad[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                     "f 1/1 2/2 3/3 4/4\n";

void writeFile(const std::string& path, const std::string& content) {
    ASSERT_TRUE(fraskel_test::writeFile(path, content)) << path;
}

// Only printable text and line ends: nothing from a binary file reaches the console raw.
bool printable(const std::string& text) {
    for (unsigned char c : text)
        if (c != '\n' && (c < 0x20 || c >= 0x7F)) return false;
    return true;
}

class BadInput : public fraskel_test::NodeSession {
protected:
    // Files start..stop of pattern (in dir, '#' the placeholder, four digits) shown from scene
    // frame start on.
    void setSequence(const std::string& pattern, int start, int stop, bool caching) {
        NodeSession::setSequence(pattern, start, stop, start, caching);
    }

    // Frame 1 is a good triangle, shown and cached; frame 2 is the bad file the caller put in
    // place. Evaluating frame 2 must report `message` (the reader's reason, file name included) and
    // change nothing the artist has; frame 1 must still come from the cache; with caching off frame
    // 2 gives an empty mesh and the same report.
    void expectRefusedKeepingTheGoodFrame(const TempDir& dir, const std::string& message) {
        writeFile(dir.file("walk_0001.obj"), kTriangle);
        setSequence(dir.file("walk_#.obj"), 1, 2, true);
        ASSERT_EQ(showFrame(1).numPolygons, 1);
        const MObject meshBefore = meshValue();
        const MObject cacheBefore = cacheObject();
        gLog.clear();

        fhost::setCurrentTime(MTime(2.0, MTime::kFilm));
        const MObject meshAfter = meshValue();
        EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
        EXPECT_NE(out_.find(message), std::string::npos) << "expected: " << message << "\n"
                                                         << "output:   " << out_;
        EXPECT_TRUE(printable(out_)) << out_;
        EXPECT_EQ(meshAfter, meshBefore);
        EXPECT_EQ(cacheObject(), cacheBefore);
        EXPECT_EQ(cachedFrames(), std::vector<int32_t>{1});

        // The good frame is served from the cache, with its file gone.
        fs::remove(dir.file("walk_0001.obj"));
        gLog.clear();
        const MeshView good = showFrame(1);
        EXPECT_EQ(good.numPolygons, 1);
        EXPECT_TRUE(gLog.errors().empty());

        // Caching off: the same report and an empty mesh; the cache keeps its frame.
        ASSERT_TRUE(plug("EnableCaching").setValue(false));
        gLog.clear();
        const MeshView empty = showFrame(2);
        EXPECT_TRUE(empty.valid);
        EXPECT_EQ(empty.numPolygons, 0);
        EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
        EXPECT_NE(out_.find(message), std::string::npos) << out_;
        EXPECT_EQ(cachedFrames(), std::vector<int32_t>{1});
    }

    // The frame loads like any other: no error, `polygons` triangles, cached next to frame 1.
    MeshView expectLoads(const TempDir& dir, int polygons) {
        writeFile(dir.file("walk_0001.obj"), kTriangle);
        setSequence(dir.file("walk_#.obj"), 1, 2, true);
        EXPECT_EQ(showFrame(1).numPolygons, 1);
        gLog.clear();
        const MeshView mesh = showFrame(2);
        EXPECT_TRUE(gLog.errors().empty()) << out_;
        EXPECT_TRUE(mesh.valid);
        EXPECT_EQ(mesh.numPolygons, polygons);
        EXPECT_EQ(cachedFrames(), (std::vector<int32_t>{1, 2}));
        return mesh;
    }
};

// ---------------------------------------------------------------------------------------------
// Files that cannot be read: one row per fault, built in a fresh folder at run time.

struct RefusedCase {
    const char* name;
    // Evaluated without privileges, so that file permissions hold even for the superuser.
    bool unprivileged;
    // Puts frame 2 (dir.file("walk_0002.obj")) in place; false to skip the case here.
    std::function<bool(const TempDir&, const std::string& path)> make;
    // What follows the file name in the reader's report.
    std::string reason;
};

bool writeContent(const std::string& path, const std::string& content) {
    fraskel_test::writeFile(path, content);
    return true;
}

std::function<bool(const TempDir&, const std::string&)> content(std::string text) {
    return [text](const TempDir&, const std::string& path) { return writeContent(path, text); };
}

// A triangle whose face claims a position far beyond the file: 89,478,486 positions of 12 bytes
// would be 1 GB.
const std::string kClaimsGigabyte = "# 89478486 vertices, 1 GB\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                    "f 1 2 89478486\n";

// Refused by its kind before it is opened, alike on every system.
const char kDirectoryReason[] = ": not a regular file (a folder)";

std::string binaryGarbage() {
    std::mt19937 random(20261212);
    // Starts like a statement so that the report quotes it: an escape sequence and a NUL.
    std::string bytes = std::string("v\x1b[31m\x00\x9b", 8);
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>(random() & 0xFF);
    return bytes;
}

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// Drops the superuser's rights for its lifetime (the folder is opened to everyone first), so
// that permissions are enforced; does nothing for other users.
class Unprivileged {
public:
    Unprivileged(const TempDir& dir, bool wanted) {
#if defined(__linux__)
        if (!wanted || geteuid() != 0) return;
        fs::permissions(dir.path(), fs::perms::all);
        active_ = setegid(65534) == 0 && seteuid(65534) == 0;
#else
        (void)dir;
        (void)wanted;
#endif
    }
    ~Unprivileged() {
#if defined(__linux__)
        if (active_ && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
#endif
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    bool active() const {
        return active_;
    }

private:
    bool active_ = false;
};

class RefusedFiles : public BadInput, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, ReportTheFileKeepTheCacheAndServeTheGoodFrame) {
    TempDir dir;
    const std::string bad = dir.file("walk_0002.obj");
    if (!GetParam().make(dir, bad)) GTEST_SKIP() << "cannot be set up here";
    Unprivileged guard(dir, GetParam().unprivileged);
    if (GetParam().unprivileged && !guard.active()) {
        // Readable all the same: file permissions cannot be tested here.
        std::FILE* f = std::fopen(bad.c_str(), "rb");
        if (f) {
            std::fclose(f);
            GTEST_SKIP() << "file permissions are not enforced for this user";
        }
    }
    expectRefusedKeepingTheGoodFrame(dir, bad + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFiles,
    ::testing::Values(
        RefusedCase{"MissingFile", false, [](const TempDir&, const std::string&) { return true; },
                    ": cannot open file (No such file or directory)"},
        RefusedCase{
            "DirectoryInsteadOfFile", false,
            [](const TempDir&, const std::string& path) { return fs::create_directory(path); },
            kDirectoryReason},
        RefusedCase{"NoReadPermission", true,
                    [](const TempDir&, const std::string& path) {
                        writeContent(path, kTriangle);
                        fs::permissions(path, fs::perms::none);
                        return true;
                    },
                    ": cannot open file (Permission denied)"},
#if defined(__linux__)
        // Opens, but every read fails, whoever the user is.
        RefusedCase{"UnreadableDevice", false,
                    [](const TempDir&, const std::string& path) {
                        return symlink("/proc/self/mem", path.c_str()) == 0;
                    },
                    ": read error (Input/output error)"},
#endif
        RefusedCase{"EmptyFile", false, content(""), ": no triangles (no face with 3 corners)"},
        RefusedCase{"OnlyBlankLines", false, content("\n\r\n  \t\n"),
                    ": no triangles (no face with 3 corners)"},
        RefusedCase{"BinaryGarbage", false, content(binaryGarbage()),
                    ":1: unsupported statement 'v\\x1b[31m\\x00\\x9b"},
        RefusedCase{"TruncatedMidNumber", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nv 0.5 0.2"),
                    ":5: a position needs three numbers"},
        RefusedCase{"TruncatedInANormal", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nvn 0 -0.7"),
                    ":6: a normal needs three numbers"},
        RefusedCase{"TruncatedBeforeAnyFace", false, content("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2"),
                    ": no triangles (no face with 3 corners)"},
        RefusedCase{"HugePositionIndex", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2147483647\n"),
                    ":4: position index 2147483647 out of range (3 positions)"},
        RefusedCase{"IndexBeyond32Bits", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999\n"),
                    ":4: face corner index out of range '99999999999'"},
        RefusedCase{"HugeNormalIndex", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//2147483647\n"),
                    ":5: normal index 2147483647 out of range (1 normals)"},
        RefusedCase{"HugeTexCoordIndex", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/-2147483648\n"),
                    ":5: texture coordinate index -2147483648 out of range (1 texture "
                    "coordinates)"},
        RefusedCase{"IndexZero", false, content("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"),
                    ":4: position index 0 out of range (3 positions)"},
        RefusedCase{"RelativeIndexPastTheStart", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -4\n"),
                    ":4: position index -4 out of range (3 positions)"},
        // Relative indices count what was read so far, not the whole file.
        RefusedCase{"RelativeIndexBeforeItsVertex", false,
                    content("v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 0 1 0\n"),
                    ":3: position index -3 out of range (3 positions)"},
        RefusedCase{"GigabyteClaimedByAnIndex", false, content(kClaimsGigabyte),
                    ":5: position index 89478486 out of range (3 positions)"},
        RefusedCase{"GigabyteClaimedByARelativeIndex", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -89478486\n"),
                    ":4: position index -89478486 out of range (3 positions)"},
        RefusedCase{
            "NumberLongerThanAnyFloat", false,
            content("v 0." + std::string(100000, '1') + " 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
            ":1: number too long"},
        RefusedCase{"UnsupportedStatement", false,
                    content("v 0 0 0\nv 1 0 0\nv 0 1 0\nvp 0.5 0.5\n"),
                    ":4: unsupported statement 'vp'"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Odd files that are valid and load.

TEST_F(BadInput, CrLfAndByteOrderMarkLoadLikeThePlainFile) {
    TempDir dir;
    writeFile(dir.file("walk_0002.obj"),
              "\xEF\xBB\xBFv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nf 1 2 3 4\r\n");
    const MeshView odd = expectLoads(dir, 2);
    writeFile(dir.file("walk_0002.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    ASSERT_TRUE(plug("EnableCaching").setValue(false));
    ASSERT_TRUE(plug("Filename").setValue(MString(pattern_.c_str()))); // read frame 2 again
    const MeshView plain = readShape();
    EXPECT_TRUE(gLog.errors().empty());
    ASSERT_EQ(odd.points.length(), plain.points.length());
    for (unsigned i = 0; i < plain.points.length(); ++i)
        EXPECT_EQ(odd.points[i], plain.points[i]) << i;
}

TEST_F(BadInput, TruncatedMidFaceKeepsTheWholeTriangles) {
    TempDir dir;
    // The last face lost its last corner: a quad cut to a triangle, and nothing invented.
    writeFile(dir.file("walk_0002.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 ");
    expectLoads(dir, 1);
}

TEST_F(BadInput, NanAndInfiniteCoordinatesLoadWithoutHarmingTheRest) {
    TempDir dir;
    writeFile(dir.file("walk_0002.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nv nan 0 0\nv 1 inf 0\n"
                                         "v 0 1 -inf\nf 1 2 3\nf 4 5 6\n");
    const MeshView mesh = expectLoads(dir, 2);
    bool sawNan = false;
    for (unsigned i = 0; i < mesh.points.length(); ++i)
        sawNan |= std::isnan(mesh.points[i].x);
    EXPECT_TRUE(sawNan); // the file's values, not something made up
}

TEST_F(BadInput, ThousandCornerPolygonBecomesAFan) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        const double a = 2 * 3.14159265358979 * i / 1000;
        text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    }
    text += "f";
    for (int i = 1; i <= 1000; ++i)
        text += " " + std::to_string(i);
    writeFile(dir.file("walk_0002.obj"), text + "\n");
    expectLoads(dir, 998);
}

TEST_F(BadInput, ExtremelyLongLinesLoad) {
    TempDir dir;
    const std::string body = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // An 8 MB comment, a 3 MB group name, 5 MB of blanks inside a statement, then a face of
    // 100,000 corners on one line (all but the first three repeat a vertex).
    std::string text = "#" + std::string(8 << 20, 'x') + "\n" + body + "g " +
                       std::string(3 << 20, 'g') + "\nv 0 " + std::string(5 << 20, ' ') +
                       "0 1\nf 1 2 3";
    for (int i = 0; i < 100000; ++i)
        text += " 4";
    writeFile(dir.file("walk_0002.obj"), text + "\n");
    expectLoads(dir, 100001);
}

TEST_F(BadInput, NamesWithSpacesAndNonAsciiCharacters) {
    TempDir dir;
    // UTF-8 names, made as such on every system.
    const std::string folder = dir.file("shot 01 \xC3\xBC\xE2\x82\xAC");
    fs::create_directory(fs::u8path(folder));
    std::ofstream(fs::u8path(folder + "/walk \xC3\xA9t\xC3\xA9_0003.obj"), std::ios::binary)
        << kTriangle;
    setSequence(folder + "/walk \xC3\xA9t\xC3\xA9_#.obj", 3, 3, true);
    EXPECT_EQ(showFrame(3).numPolygons, 1);
    EXPECT_TRUE(gLog.errors().empty()) << out_;
    EXPECT_EQ(cachedFrames(), std::vector<int32_t>{3});
}

TEST_F(BadInput, FormatDirectivesInTheNameAreReportedAsTheyStand) {
    TempDir dir;
    const std::string missing = dir.file("walk_%s%n%x_0001.obj");
    setSequence(dir.file("walk_%s%n%x_#.obj"), 1, 1, false);
    EXPECT_EQ(showFrame(1).numPolygons, 0);
    EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
    EXPECT_NE(out_.find(missing + ": cannot open file"), std::string::npos) << out_;
}

TEST_F(BadInput, PatternWithoutPlaceholderShowsTheSameFileForEveryFrame) {
    TempDir dir;
    writeFile(dir.file("still.obj"), kQuad);
    setSequence(dir.file("still.obj"), 1, 3, true);
    for (int frame = 1; frame <= 3; ++frame)
        EXPECT_EQ(showFrame(frame).numPolygons, 2) << frame;
    EXPECT_TRUE(gLog.errors().empty());
    EXPECT_EQ(cachedFrames(), (std::vector<int32_t>{1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// Frame attributes out of every sane range: no crash, no huge allocation; a time that shows no
// file keeps the mesh quietly; a name too long for the file system is reported.

struct FrameCase {
    const char* name;
    int start, stop, display, paddingSize;
    double sceneFrame;
    const char* file;    // the file read; null: no frame at this time
    const char* message; // piece of the report when the read fails; null: it succeeds
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameAttributes : public BadInput, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameAttributes, NeverCrashAndNeverServeAWrongFrame) {
    const FrameCase& c = GetParam();
    TempDir dir;
    if (c.file != nullptr && c.message == nullptr) writeFile(dir.file(c.file), kTriangle);
    setSequence(dir.file("walk_#.obj"), c.start, c.stop, true);
    ASSERT_TRUE(plug("DisplayFrame").setValue(c.display));
    ASSERT_TRUE(plug("PaddingSize").setValue(c.paddingSize));
    fhost::setCurrentTime(MTime(c.sceneFrame, MTime::kFilm));
    meshValue();
    if (c.file == nullptr) {
        EXPECT_TRUE(gLog.lines.empty());
        EXPECT_EQ(out_.rfind("Error checking Cache", 0), 0u) << out_;
        EXPECT_TRUE(cachedFrames().empty());
    } else if (c.message == nullptr) {
        EXPECT_TRUE(gLog.errors().empty()) << out_;
        EXPECT_EQ(cachedFrames().size(), 1u);
    } else {
        EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
        EXPECT_NE(out_.find(c.message), std::string::npos) << out_;
        EXPECT_TRUE(cachedFrames().empty());
    }
}

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

INSTANTIATE_TEST_SUITE_P(
    Table, FrameAttributes,
    ::testing::Values(
        FrameCase{"NegativeStart", -5, 5, 0, 4, 0, nullptr, nullptr},
        FrameCase{"NegativeWindowAtItsEnd", -5, 5, 0, 4, 10, "walk_0005.obj", nullptr},
        FrameCase{"HugeStart", kMax, kMax, 0, 4, 0, "walk_2147483647.obj", nullptr},
        FrameCase{"WholeIntRange", kMin, kMax, kMin, 4, 0, "walk_0000.obj", nullptr},
        FrameCase{"DisplayAtIntMin", 7, 7, kMin, 4, 0, nullptr, nullptr},
        FrameCase{"DisplayAtIntMax", 7, 7, kMax, 4, 0, nullptr, nullptr},
        FrameCase{"StopBelowStart", 10, 1, 0, 4, 5, nullptr, nullptr},
        FrameCase{"TimeBeyondInt", 1, kMax, 1, 4, 1e12, nullptr, nullptr},
        FrameCase{"TimeFarNegative", kMin, kMax, 0, 4, -1e12, nullptr, nullptr},
        FrameCase{"NegativePadding", 7, 7, 0, -100, 0, "walk_7.obj", nullptr},
        // Padding is capped, so the name is long but bounded; the file system refuses it.
        FrameCase{"HugePadding", 7, 7, 0, kMax, 0, "walk_...7.obj", "7.obj: cannot open file ("}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

} // namespace
