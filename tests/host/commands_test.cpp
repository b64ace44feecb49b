// The stand-in host's command language: statements, procedures, sourcing scripts, the scene
// commands and loading modules by command.
#include "host_fixture.h"
#include "temp_files.h"

#include <maya/MDoubleArray.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>

#include <cstdlib>
#include <filesystem>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// Takes the FRASKEL_BIN_DIR environment variable when it is set and falls back to the compiled-in
// FRASKEL_BIN_DIR otherwise, so the built test modules can be found elsewhere without rebuilding
// the tests.
std::string binDir() {
    const char* env = std::getenv("FRASKEL_BIN_DIR");
    return env ? env : FRASKEL_BIN_DIR;
}

// Builds the full path of a built test module from the directory, a slash, the bare name and then
// the host's module suffix, so callers pass names such as "host_test_module".
MString modulePath(const char* name) {
    return MString((binDir() + "/" + name).c_str()) + fhost::moduleSuffix();
}

} // namespace

// Points the script path at the test scripts before each test. After each test it puts back API
// version 850 and unloads the two modules that tests may load, so a test stopped by a failed
// assertion leaves no module and no lowered version to the next one.
class CommandTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MStringArray path;
        // Only this directory is on the script path, so bare names such as "library.mel",
        // "self_source.mel" and "bad_syntax.mel" resolve here, while "missing.mel" does not.
        path.append(FRASKEL_TEST_DATA "/host/scripts");
        fhost::setScriptPath(path);
    }
    void TearDown() override {
        // RefusesModulesForANewerApi expects 850 at its start and lowers it to 700.
        fhost::setApiVersion(850);
        for (const char* name : {"host_test_module", "host_test_module_ptr"})
            if (fhost::isPluginLoaded(name)) fhost::unloadPlugin(name);
        HostTest::TearDown();
    }
    // Messages that commands print or report are not returned here; they land in the fixture's
    // lines, which the tests clear and compare.
    MStatus run(const char* text) { return MGlobal::executeCommand(text); }
    // Fetches the command's string result; a failing command is recorded as a test failure that
    // names the command, but the test goes on.
    std::string result(const char* text) {
        MString r;
        EXPECT_TRUE(MGlobal::executeCommand(text, r)) << text;
        return r.asChar();
    }
};

TEST_F(CommandTest, RunsProceduresPrintAndEscapes) {
    // The C++ escapes leave \" and \n in the script, which print decodes, so each call prints hi
    // "there" and a newline. hello is called both bare and with parentheses, and the // text is
    // skipped as a comment. quiet, a non-global string procedure with an empty body, prints
    // nothing, which is why exactly two lines are expected.
    ASSERT_TRUE(run("global proc hello() { print \"hi \\\"there\\\"\\n\"; }\n"
                    "hello; hello();  // twice\n"
                    "proc string quiet() { }  quiet;"));
    EXPECT_EQ(lines, (std::vector<std::string>{"hi \"there\"\n", "hi \"there\"\n"}));
}

TEST_F(CommandTest, SourceSearchesTheScriptPath) {
    // Sourcing library.mel prints one line and defines the procedures called after it. The node
    // libNode made by the library has a label whose tab, quote and backslash escapes come out
    // decoded, so escapes work in sourced text as well as in typed text.
    ASSERT_TRUE(run("source \"library.mel\"; libraryGreeting; libraryScene();"));
    EXPECT_EQ(lines, (std::vector<std::string>{"library loaded\n", "from the library\n"}));
    EXPECT_EQ(result("getAttr libNode.label"), "tab\there \"quoted\" back\\slash");
    // An explicit path is used as it stands.
    lines.clear();
    // Only the loading line is printed here, because nothing is called after the source.
    ASSERT_TRUE(run("source \"" FRASKEL_TEST_DATA "/host/scripts/library.mel\""));
    EXPECT_EQ(lines, (std::vector<std::string>{"library loaded\n"}));
}

TEST_F(CommandTest, SceneCommandsSetGetAndConnect) {
    // With -n the node takes that exact name; without it, the type name is numbered from 1.
    EXPECT_EQ(result("createNode testNode -n t"), "t");
    EXPECT_EQ(result("createNode testNode"), "testNode1");
    // The quoted "t.ib" is found by its short name, so t.sum is 5 + -3 = 2.
    ASSERT_TRUE(run("setAttr t.inA 5; setAttr \"t.ib\" -3;"));
    EXPECT_EQ(result("getAttr t.sum"), "2");
    ASSERT_TRUE(run("setAttr t.label -type \"string\" \"hello world\""));
    EXPECT_EQ(result("getAttr t.label"), "hello world");
    // Each of these words sets an int attribute to 1, and off sets it to 0.
    for (const char* word : {"true", "on", "yes", "1"}) {
        ASSERT_TRUE(run((std::string("setAttr t.inA ") + word).c_str()));
        EXPECT_EQ(result("getAttr t.inA"), "1") << word;
    }
    ASSERT_TRUE(run("setAttr t.inA off"));
    EXPECT_EQ(result("getAttr t.inA"), "0");
    ASSERT_TRUE(run("setAttr t.inA 2.9"));
    EXPECT_EQ(result("getAttr t.inA"), "2") << "an int attribute truncates";

    // With time1.outTime driving t.inTime, currentTime 12.5 reaches the node; frame drops the
    // fraction and gives 12.
    ASSERT_TRUE(run("connectAttr time1.outTime t.inTime; currentTime 12.5"));
    EXPECT_EQ(result("currentTime -q"), "12.5");
    EXPECT_EQ(result("getAttr t.frame"), "12");
    // The same getAttr fills an int or a double array as asked: frame gives one element, 12, and
    // inTime gives one element, 12.5.
    MIntArray ints;
    ASSERT_TRUE(MGlobal::executeCommand("getAttr t.frame", ints));
    ASSERT_EQ(ints.length(), 1u);
    EXPECT_EQ(ints[0], 12);
    MDoubleArray doubles;
    ASSERT_TRUE(MGlobal::executeCommand("getAttr t.inTime", doubles));
    ASSERT_EQ(doubles.length(), 1u);
    EXPECT_EQ(doubles[0], 12.5);

    // Connecting the test node's mesh output to a mesh shape gives the shape an outMesh of 3
    // vertices and 1 face, which getAttr prints as text.
    ASSERT_TRUE(run("createNode mesh -n shape; connectAttr t.mesh shape.inMesh"));
    EXPECT_EQ(result("getAttr shape.outMesh"), "mesh: 3 vertices, 1 faces, 0 UVs");
    EXPECT_EQ(result("getAttr t.payload"), "TestData");
    ASSERT_TRUE(run("disconnectAttr t.mesh shape.inMesh; delete shape"));
    EXPECT_TRUE(fhost::findNode("shape").isNull());

    lines.clear();
    // The true argument asks for the result to be shown, which adds it to lines as a "// Result:"
    // line.
    ASSERT_TRUE(MGlobal::executeCommand("getAttr t.sum", true));
    EXPECT_EQ(lines, (std::vector<std::string>{"// Result: -1"})); // inA 2, inB -3
}

TEST_F(CommandTest, EveryFailureGivesOneErrorLineNamingTheCommand) {
    // t exists first so that the duplicate-name case and the attribute cases reach the check they
    // name.
    ASSERT_TRUE(run("createNode testNode -n t"));
    struct Case {
        const char* command;
        const char* line; // the start of the expected line
    };
    const Case cases[] = {
        {"setAttr foo.bar 1", "// Error: setAttr: No object matches name: foo.bar"},
        {"setAttr foo 1", "// Error: setAttr: No object matches name: foo"},
        {"getAttr t.nothing", "// Error: getAttr: No object matches name: t.nothing"},
        {"setAttr t.inA abc", "// Error: setAttr: Invalid value for t.inA: \"abc\""},
        {"setAttr t.inA", "// Error: setAttr: Expected an attribute and a value"},
        {"setAttr t.inA 1 2", "// Error: setAttr: Unexpected argument: 2"},
        {"setAttr t.sum 1", "// Error: setAttr: The attribute t.sum is not writable"},
        {"setAttr t.inA -type \"string\" x", "// Error: setAttr: Type \"string\" does not fit"},
        {"setAttr t.mesh 1", "// Error: setAttr: The attribute t.mesh holds data"},
        {"createNode nosuch", "// Error: createNode: Unknown node type: nosuch"},
        {"createNode testNode -n t", "// Error: createNode: A node named t already exists"},
        {"createNode testNode -n 9lives", "// Error: createNode: Invalid node name"},
        {"createNode testNode -x", "// Error: createNode: Invalid flag: -x"},
        {"connectAttr t.label t.inA", "// Error: connectAttr: The types of t.label and t.inA"},
        {"connectAttr t.sum", "// Error: connectAttr: Expected 2 arguments, got 1"},
        {"disconnectAttr t.sum t.inB", "// Error: disconnectAttr: The plugs are not connected"},
        {"source \"missing.mel\"",
         "// Error: source: Cannot find file \"missing.mel\" in the script path"},
        {"source \"/no/such/dir/x.mel\"",
         "// Error: source: Cannot find file \"/no/such/dir/x.mel\""},
        {"source \"bad_syntax.mel\"", "// Error: source: "},
        {"nosuchproc", "// Error: nosuchproc: Cannot find procedure or command"},
        {"print", "// Error: print: Expected 1 argument, got 0"},
        {"print \"unterminated", "// Error: Syntax error: line 1: Unterminated string"},
        {"/* open", "// Error: Syntax error: line 1: Unterminated comment"},
        {"}", "// Error: Syntax error: line 1: Unexpected }"},
        {"global proc p( {", "// Error: Syntax error: line 1: Missing }"},
        {"global proc p(x) { }", "// Error: proc: line 1: Expected a procedure without arguments"},
        {"global p", "// Error: global: line 1: Expected proc"},
        {"print (\"x\")", "// Error: print: line 1: Syntax error near \"(\""},
        {"unloadPlugin nothing", "// Error: unloadPlugin: Plug-in is not loaded: nothing"},
        {"loadPlugin /no/such/module.so",
         "// Error: loadPlugin: Cannot load module /no/such/module.so"},
        {"currentTime soon", "// Error: currentTime: Invalid time: \"soon\""},
        {"delete ghost", "// Error: delete: No object matches name: ghost"},
        {"delete time1", "// Error: delete: The time node time1 cannot be deleted"},
    };
    for (const Case& c : cases) {
        lines.clear();
        MStatus s = run(c.command);
        EXPECT_FALSE(s) << c.command;
        ASSERT_EQ(lines.size(), 1u) << c.command;
        // rfind with position 0 only matches at the very start, so this is a prefix test: it gives
        // 0 when the line begins with the expected text.
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << c.command << "\n  gave: " << lines[0];
    }
}

// What is not a regular file is refused before it is opened: a FIFO would block the open and a
// device would never end.
// Unnamed nodes take the lowest free number after their type's name; thousands of them are
// named in linear time (this once took 23 s for 4,000 nodes).
TEST_F(CommandTest, UnnamedNodesTakeTheLowestFreeNumber) {
    // All 5000 nodes are made by a single command string and are numbered testNode1 to
    // testNode5000 with no gaps, as the checks at both ends and on testNode5001 show.
    const int n = 5000;
    std::string script;
    for (int i = 0; i < n; ++i)
        script += "createNode testNode;";
    ASSERT_TRUE(run(script.c_str()));
    for (int i : {1, 2, 2500, n})
        EXPECT_FALSE(fhost::findNode(("testNode" + std::to_string(i)).c_str()).isNull()) << i;
    EXPECT_TRUE(fhost::findNode(("testNode" + std::to_string(n + 1)).c_str()).isNull());

    // Names freed by deletion are taken again, lowest first; names given with -n are skipped.
    ASSERT_TRUE(run("delete testNode2500; delete testNode2;"
                    "createNode testNode -n testNode5002; createNode mesh -n mesh2"));
    // testNode2500 and testNode2 have been deleted, and testNode5002 and mesh2 claimed with -n.
    // The lowest freed numbers come back first (2, then 2500), then 5001, then 5003 because 5002
    // is taken. mesh fills 1 and then jumps over the named mesh2 to 3.
    const char* expected[][2] = {
        {"testNode", "testNode2"},
        {"testNode", "testNode2500"},
        {"testNode", "testNode5001"},
        {"testNode", "testNode5003"},
        {"mesh", "mesh1"},
        {"mesh", "mesh3"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(result(("createNode " + std::string(e[0])).c_str()), e[1]);
    // A new scene starts counting again.
    fhost::newScene();
    EXPECT_EQ(result("createNode testNode"), "testNode1");
}

// Each kind of non-regular path is tried three ways: through source, through loadPlugin and
// through readScript directly, and each way words the refusal its own way.
TEST_F(CommandTest, SourceAndLoadPluginRefuseWhatIsNotARegularFile) {
    fraskel_test::TempDirBase dir;
    struct Case {
        std::string path;
        const char* what;
    };
    std::vector<Case> cases;
    // Forward slashes: a backslash in a command's string is an escape.
    const std::string folder = (dir.path() / "folder.mel").generic_string();
    // A directory named like a script.
    std::filesystem::create_directory(folder);
    cases.push_back({folder, "a folder"});
#if !defined(_WIN32)
    const std::string fifo = dir.file("fifo.mel");
    // mkfifo returns 0 on success. The FIFO and the device cases exist only off Windows, where the
    // folder is the only case.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "a FIFO"});
    cases.push_back({"/dev/zero", "a device"});
#endif
    for (const Case& c : cases) {
        lines.clear();
        // The path is quoted so that it is read as one string argument.
        EXPECT_FALSE(run(("source \"" + c.path + "\"").c_str())) << c.path;
        EXPECT_EQ(lines, std::vector<std::string>{"// Error: source: " + c.path +
                                                  ": Not a regular file (" + c.what + ")"});
        lines.clear();
        EXPECT_FALSE(run(("loadPlugin \"" + c.path + "\"").c_str())) << c.path;
        EXPECT_EQ(lines, std::vector<std::string>{"// Error: loadPlugin: Cannot load module " +
                                                  c.path + ": not a module (not a regular file)"});
        MString text, problem;
        // readScript is also called directly; it returns false and puts the reason, in lower case,
        // into problem.
        EXPECT_FALSE(fhost::readScript(c.path.c_str(), text, problem));
        EXPECT_EQ(std::string(problem.asChar()),
                  "not a regular file (" + std::string(c.what) + ")");
    }
}

TEST_F(CommandTest, StopsAtTheFirstFailureAndBoundsRecursion) {
    // print adds no newline, so the first line is just a. The failing nosuch stops the statement
    // list, so b is never printed.
    EXPECT_FALSE(run("print \"a\"; nosuch; print \"b\";"));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "a", "// Error: nosuch: Cannot find procedure or command"}));
    lines.clear();
    // forever calls itself without end; the host stops it with a single error line rather than one
    // line per level.
    EXPECT_FALSE(run("global proc forever() { forever; } forever;"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "// Error: forever: Calls nested too deeply");
    lines.clear();
    // Sourcing self_source.mel ends in the script-nesting limit, which gives a different message
    // from the call limit above.
    EXPECT_FALSE(run("source \"self_source.mel\""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "// Error: source: Scripts nested too deeply");
    // Procedures that each call the previous one twice: 2^25 statements, stopped early.
    std::string script = "global proc p0() { }\n";
    // Each p_i calls p_(i-1) twice, so p25 nests only 26 calls deep, far from the call limit. The
    // number of statements doubles with each level, so it is the per-command statement count that
    // stops the run.
    for (int i = 1; i <= 25; ++i)
        script += "global proc p" + std::to_string(i) + "() { p" + std::to_string(i - 1) + "; p" +
                  std::to_string(i - 1) + "; }\n";
    script += "p25;";
    lines.clear();
    EXPECT_FALSE(run(script.c_str()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Too many statements run by one command; stopped"), std::string::npos)
        << lines[0];
}

// Each definition shares the defining text's tokens: 6,000 nested definitions hold one copy of
// the script, not one per body.
TEST_F(CommandTest, NestedProcedureDefinitionsShareOneText) {
    // Each p_i's body prints i and then defines p_(i+1). The definitions therefore nest 6000 deep,
    // and p_(i+1) exists only once p_i has run, so the calls below must go in order from p0.
    const int depth = 6000;
    std::string script;
    for (int i = 0; i < depth; ++i)
        script +=
            "global proc p" + std::to_string(i) + "() { print \"" + std::to_string(i) + "\"; ";
    // All 6000 bodies close together at the end, after the innermost one.
    script += std::string(static_cast<size_t>(depth), '}') + "\n";
    for (int i = 0; i < depth; ++i)
        script += "p" + std::to_string(i) + ";";
    ASSERT_TRUE(run(script.c_str()));
    // Each call prints one line, its own number, so the lines run from 0 to 5999.
    ASSERT_EQ(lines.size(), static_cast<size_t>(depth));
    EXPECT_EQ(lines.front(), "0");
    EXPECT_EQ(lines.back(), std::to_string(depth - 1));
    // Drops the 6000 global procedures defined here before the next test runs.
    fhost::forgetProcedures();
}

TEST_F(CommandTest, ComputeCannotDeleteTheNodesUnderIt) {
    ASSERT_TRUE(run("createNode testNode -n t; createNode testNode -n u"));
    // While t computes frame, the command stored here is run. delete fails and the command stops,
    // so "not reached" never prints, yet the read still gives frame 1.
    TestNode::computeCommand = "delete u; print \"not reached\"";
    EXPECT_EQ(result("getAttr t.frame"), "1");
    TestNode::computeCommand = "unloadPlugin hostTests";
    // Setting inTime to 2 makes frame dirty, so reading it computes again and runs this unload
    // attempt, which is refused in the same way.
    ASSERT_TRUE(run("setAttr t.inTime 2"));
    EXPECT_EQ(result("getAttr t.frame"), "2");
    // Cleared before the checks so that later computes run no command.
    TestNode::computeCommand = nullptr;
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "// Error: delete: Nodes cannot be deleted while a node computes",
                  "// Error: unloadPlugin: Plug-ins cannot be unloaded while a node computes"}));
    // Neither refused command changed the scene: u still exists and the plug-in is still loaded.
    EXPECT_FALSE(fhost::findNode("u").isNull());
    EXPECT_TRUE(fhost::isPluginLoaded("hostTests"));
}

TEST_F(CommandTest, MalformedTextNeverCrashes) {
    // The last input defines b inside a, and b calls itself, so it also runs into the call limit.
    const char* inputs[] = {"",
                            ";;;",
                            "{{{ }}}",
                            "\"\\",
                            "global",
                            "proc",
                            "proc a() {",
                            "a(",
                            "a()",
                            "-n",
                            "setAttr -type",
                            "createNode -n",
                            "getAttr .",
                            "getAttr a.",
                            "connectAttr . .",
                            "currentTime 1e400",
                            "setAttr t.inA 1e400",
                            "print \"\\",
                            "loadPlugin",
                            "unloadPlugin",
                            "source",
                            "} {",
                            "global proc a() { global proc b() { b; } } a; b;"};
    // Each input only has to return, with any status; the test passes as long as nothing crashes
    // or hangs.
    for (const char* text : inputs)
        run(text);
    // 100000 unclosed braces test deep nesting in the parser.
    std::string deep(100000, '{');
    run(deep.c_str());
    std::string words;
    // A single command word followed by 9999 more words as its arguments.
    for (int i = 0; i < 10000; ++i)
        words += "x ";
    run(words.c_str());
    SUCCEED();
}

TEST_F(CommandTest, LoadsAndUnloadsAModule) {
    // Taken before loading, so the counts below are relative to the data objects already alive.
    const unsigned base = fhost::liveDataObjects();
    MString name;
    // The second argument receives the name the module loaded under: here the file name without
    // its directory or suffix.
    ASSERT_TRUE(fhost::loadPlugin(modulePath("host_test_module"), &name));
    EXPECT_STREQ(name.asChar(), "host_test_module");
    EXPECT_EQ(lines, (std::vector<std::string>{"module script\n"}))
        << "the module sourced its script";
    EXPECT_TRUE(fhost::isPluginLoaded("host_test_module"));
    EXPECT_TRUE(fhost::isNodeTypeRegistered("moduleNode"));
    EXPECT_TRUE(fhost::isDataTypeRegistered(0x7F202));
    // Two plug-ins are loaded: the one the fixture loads, then this module in second place.
    MStringArray loaded = fhost::loadedPlugins();
    ASSERT_EQ(loaded.length(), 2u);
    EXPECT_STREQ(loaded[1].asChar(), "host_test_module");

    // With input 4, output reads 8. The new node holds one data object, which the live count below
    // includes.
    ASSERT_TRUE(run("createNode moduleNode -n m; setAttr m.input 4"));
    EXPECT_EQ(result("getAttr m.output"), "8");
    EXPECT_EQ(fhost::liveDataObjects(), base + 1);
    // A command that became available by loading the module.
    EXPECT_TRUE(run("host_test_module_menu"));

    lines.clear();
    // Unloading deletes m before it removes the module's node and data types, and the live data
    // count returns to base.
    ASSERT_TRUE(run("unloadPlugin host_test_module"));
    EXPECT_EQ(lines, (std::vector<std::string>{"module unloaded"}));
    EXPECT_TRUE(fhost::findNode("m").isNull()) << "nodes of the module's types are deleted first";
    EXPECT_FALSE(fhost::isNodeTypeRegistered("moduleNode"));
    EXPECT_FALSE(fhost::isDataTypeRegistered(0x7F202));
    EXPECT_EQ(fhost::liveDataObjects(), base);

    // Load again, through the command and without the module suffix.
    ASSERT_TRUE(run(("loadPlugin \"" + binDir() + "/host_test_module\"").c_str()));
    EXPECT_TRUE(fhost::isNodeTypeRegistered("moduleNode"));
    // A second load of an already loaded module succeeds, and unloading by full path works as well
    // as unloading by name.
    EXPECT_TRUE(fhost::loadPlugin(modulePath("host_test_module"))) << "loading twice is harmless";
    ASSERT_TRUE(fhost::unloadPlugin(modulePath("host_test_module")));
}

TEST_F(CommandTest, RefusesModulesForANewerApi) {
    // The fixture's TearDown keeps this at 850 at the start of each test.
    EXPECT_EQ(fhost::apiVersion(), 850);
    lines.clear();
    // host_test_module_new reports API 900, above the host's 850. It is refused with one line that
    // names both versions, and none of its types are registered.
    EXPECT_FALSE(fhost::loadPlugin(modulePath("host_test_module_new")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("// Error: loadPlugin: "), std::string::npos);
    EXPECT_NE(lines[0].find("built for host API 9.0 (MApiVersion 900)"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("(API 8.5)"), std::string::npos) << lines[0];
    EXPECT_FALSE(fhost::isPluginLoaded("host_test_module_new"));
    EXPECT_FALSE(fhost::isNodeTypeRegistered("moduleNode"));

    // Lowering to 700 is accepted and 750 is refused. At 700 the plain test module no longer
    // loads, while the pointer-exporting one does; TearDown restores 850 and unloads that module.
    ASSERT_TRUE(fhost::setApiVersion(700));
    EXPECT_FALSE(fhost::setApiVersion(750));
    EXPECT_FALSE(fhost::loadPlugin(modulePath("host_test_module")));
    // A module exporting its version through a pointer is read as well.
    EXPECT_TRUE(fhost::loadPlugin(modulePath("host_test_module_ptr")));

    lines.clear();
    // The file named by FOUNDATION_FILE is refused because it does not export initializePlugin.
    EXPECT_FALSE(run("loadPlugin \"" FRASKEL_BIN_DIR "/" FOUNDATION_FILE "\""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("does not export initializePlugin"), std::string::npos) << lines[0];
}
