// The stand-in host's value types: statuses, strings, times, arrays and argument lists.
#include <gtest/gtest.h>
#include <maya/MArgList.h>
#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MIntArray.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <set>
#include <string>
#include <vector>

TEST(MStatusTest, CodesTruthAndOwnErrorStrings) {
    const MStatus::MStatusCode codes[] = {MStatus::kSuccess, MStatus::kFailure,
                                          MStatus::kInvalidParameter, MStatus::kUnknownParameter,
                                          MStatus::kNotFound};
    // These are the expected integer values of the five codes, in order. Only kSuccess converts to
    // true.
    const int numbers[] = {0, 1, 3, 5, 7};
    std::set<std::string> texts;
    for (int i = 0; i < 5; ++i) {
        MStatus s(codes[i]);
        EXPECT_EQ(static_cast<int>(s.statusCode()), numbers[i]);
        EXPECT_EQ(static_cast<bool>(s), i == 0);
        EXPECT_EQ(!s, i != 0);
        std::string text = s.errorString().asChar();
        EXPECT_FALSE(text.empty());
        texts.insert(text);
    }
    // Five distinct texts for five codes means no two codes share an error string.
    EXPECT_EQ(texts.size(), 5u) << "every code has its own text";
    EXPECT_TRUE(MStatus() == MStatus::kSuccess);
}

TEST(MStringTest, BuildsComparesAndSlices) {
    MString a("walk_");
    MString b = a + "0003" + MString(".obj");
    EXPECT_STREQ(b.asChar(), "walk_0003.obj");
    EXPECT_EQ(b.length(), 13u);
    MString c;
    EXPECT_STREQ(c.asChar(), "");
    EXPECT_EQ(c.length(), 0u);
    c += "x";
    // Appending an int adds its decimal digits, here "42".
    c += 42;
    c += MString("y");
    EXPECT_TRUE(c == "x42y");
    EXPECT_TRUE(c != MString("x42"));
    EXPECT_TRUE(MString("abc") < MString("abd"));
    EXPECT_TRUE(MString("ab") < MString("abc"));
    EXPECT_FALSE(MString("abc") < MString("abc"));
    // In "walk_0003.obj" the '_' is at index 4 and the last '0' at index 7. A missing character
    // gives -1.
    EXPECT_EQ(b.index('_'), 4);
    EXPECT_EQ(b.rindex('0'), 7);
    EXPECT_EQ(b.index('#'), -1);
    // Both substring bounds are inclusive: 5..8 gives "0003". An end past the string stops at its
    // last character, and an end before the start gives an empty string.
    EXPECT_STREQ(b.substring(5, 8).asChar(), "0003");
    EXPECT_STREQ(b.substring(9, 100).asChar(), ".obj");
    EXPECT_STREQ(b.substring(5, 2).asChar(), "");
    MString copy(b);
    copy = copy; // self-assignment keeps the value
    EXPECT_TRUE(copy == b);
    EXPECT_STREQ(("pre" + b).asChar(), "prewalk_0003.obj");
    // The length constructor keeps the first two characters, and a null pointer gives an empty
    // string.
    EXPECT_STREQ(MString("abc", 2).asChar(), "ab");
    EXPECT_STREQ(MString(nullptr).asChar(), "");
}

TEST(MStringTest, SplitDropsEmptyPieces) {
    struct Case {
        const char* text;
        char separator;
        std::vector<std::string> pieces;
    };
    // Runs of separators collapse, and leading or trailing ones leave no empty piece, so
    // "walk_####.obj" gives two pieces. Text made only of separators, or empty text, gives no
    // pieces, and a '\0' separator leaves the text whole.
    const Case cases[] = {
        {"C:/seq/walk_#.obj", '#', {"C:/seq/walk_", ".obj"}},
        {"walk_####.obj", '#', {"walk_", ".obj"}},
        {"#.obj", '#', {".obj"}},
        {"shot.#", '#', {"shot."}},
        {"a#b#c", '#', {"a", "b", "c"}},
        {"###", '#', {}},
        {"", '#', {}},
        {"plain.obj", '#', {"plain.obj"}},
        {"plain.obj", '\0', {"plain.obj"}},
    };
    for (const Case& c : cases) {
        MStringArray pieces;
        pieces.append("stale"); // split replaces, never appends
        ASSERT_TRUE(MString(c.text).split(c.separator, pieces));
        std::vector<std::string> got;
        for (unsigned i = 0; i < pieces.length(); ++i)
            got.push_back(pieces[i].asChar());
        EXPECT_EQ(got, c.pieces) << "splitting \"" << c.text << "\"";
    }
}

TEST(MTimeTest, ConvertsBetweenUnits) {
    ASSERT_EQ(MTime::uiUnit(), MTime::kFilm);
    struct Case {
        double value;
        MTime::Unit from, to;
        double expected;
    };
    // Each expected value follows from the units' rates. For example, 12 film frames at 24 per
    // second are 0.5 seconds, which is 15 NTSC frames at 30 per second. Likewise, 30 games frames
    // make 120 NTSC fields.
    const Case cases[] = {
        {12.0, MTime::kFilm, MTime::kFilm, 12.0},
        {12.0, MTime::kFilm, MTime::kSeconds, 0.5},
        {12.0, MTime::kFilm, MTime::kNTSCFrame, 15.0},
        {25.0, MTime::kPALFrame, MTime::kFilm, 24.0},
        {1.0, MTime::kSeconds, MTime::kMilliseconds, 1000.0},
        {1.0, MTime::kMinutes, MTime::kFilm, 1440.0},
        {1.0, MTime::kHours, MTime::kMinutes, 60.0},
        {30.0, MTime::kGames, MTime::kNTSCField, 120.0},
        {-0.5, MTime::kFilm, MTime::kShowScan, -1.0},
        {50.0, MTime::kPALField, MTime::kPALFrame, 25.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MTime(c.value, c.from).as(c.to), c.expected)
            << c.value << " in unit " << c.from << " as unit " << c.to;
    // Converting to kInvalid yields 0 rather than failing.
    EXPECT_EQ(MTime(1.0, MTime::kFilm).as(MTime::kInvalid), 0.0);
}

// t was built in film, so it keeps film after the UI unit changes: 48 film frames read as 60 NTSC
// frames. Only MTimes made later take the new unit.
TEST(MTimeTest, UiUnitIsFilmUntilChanged) {
    MTime t(48.0); // in the UI unit
    EXPECT_EQ(t.unit(), MTime::kFilm);
    EXPECT_DOUBLE_EQ(t.as(MTime::uiUnit()), 48.0);
    ASSERT_TRUE(MTime::setUIUnit(MTime::kNTSCFrame));
    EXPECT_DOUBLE_EQ(t.as(MTime::uiUnit()), 60.0);
    EXPECT_EQ(MTime().unit(), MTime::kNTSCFrame);
    EXPECT_FALSE(MTime::setUIUnit(MTime::kLast));
    // Film is restored because ConvertsBetweenUnits asserts that the UI unit is film.
    ASSERT_TRUE(MTime::setUIUnit(MTime::kFilm));
    // Equality and ordering compare the amount of time across units, so 1 second equals 24 film
    // frames.
    EXPECT_TRUE(MTime(1.0, MTime::kSeconds) == MTime(24.0, MTime::kFilm));
    EXPECT_TRUE(MTime(1.0, MTime::kFilm) < MTime(1.0, MTime::kSeconds));
    EXPECT_FALSE(MTime(1.0).setUnit(MTime::kInvalid));
}

TEST(ArraysTest, GrowCopyAndCheckIndices) {
    MIntArray ints;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(ints.append(i));
    EXPECT_EQ(ints.length(), 1000u);
    MIntArray copy(ints);
    copy[0] = -1;
    EXPECT_EQ(ints[0], 0) << "copies are independent";
    EXPECT_EQ(copy[999], 999);
    // With 1000 elements, index 1000 is out of range and set refuses it; 999 is the last valid
    // index.
    EXPECT_FALSE(ints.set(5, 1000));
    EXPECT_TRUE(ints.set(5, 999));
    // Growing with setLength fills the new elements with 0.
    ASSERT_TRUE(ints.setLength(1002));
    EXPECT_EQ(ints[1001], 0);
    ints.clear();
    EXPECT_EQ(ints.length(), 0u);

    MFloatPointArray points(2);
    // Points default to w = 1, and a point appended from three coordinates also gets w = 1.
    EXPECT_EQ(points[1].w, 1.0f);
    points.append(MFloatPoint(1, 2, 3));
    EXPECT_TRUE(points[2] == MFloatPoint(1, 2, 3, 1));

    const float values[] = {0.5f, 0.25f};
    MFloatArray floats(values, 2);
    MFloatArray assigned;
    assigned = floats;
    assigned = assigned;
    EXPECT_EQ(assigned.length(), 2u);
    EXPECT_EQ(assigned[1], 0.25f);
    MDoubleArray doubles(3, 1.5);
    EXPECT_EQ(doubles[2], 1.5);

    MStringArray strings;
    strings.append("a");
    // Each append passes a reference into the same array, so the appended value must still read
    // "a" after the array grows.
    for (int i = 0; i < 20; ++i)
        strings.append(strings[0]); // an element of itself
    EXPECT_EQ(strings.length(), 21u);
    EXPECT_STREQ(strings[20].asChar(), "a");
    ASSERT_TRUE(strings.setLength(1));
    MStringArray other = strings;
    EXPECT_EQ(other.length(), 1u);
}

TEST(MArgListTest, ReadsWordsAndNumbers) {
    MArgList args;
    args.addArg("12");
    args.addArg("2.5");
    args.addArg("word");
    EXPECT_EQ(args.length(), 3u);
    MStatus s;
    EXPECT_EQ(args.asInt(0, &s), 12);
    EXPECT_TRUE(s);
    EXPECT_DOUBLE_EQ(args.asDouble(1, &s), 2.5);
    // A non-numeric word fails asInt with kInvalidParameter. An index past the end also fails
    // asString the same way.
    args.asInt(2, &s);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_STREQ(args.asString(2).asChar(), "word");
    args.asString(3, &s);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    MArgList copy(args);
    EXPECT_EQ(copy.length(), 3u);
}
