// The host's small command language: statements ending in ';', string literals with escapes,
// '//' and '/* */' comments, argument-less procedures, and the scene commands a user needs.
#include "Internal.h"
#include "Script.h"

#include <maya/MDoubleArray.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace fhost {

namespace {

// The limit is shared by proc calls and sourced files together and checked in `runNested`.
const int kMaxDepth = 64; // nested proc calls and sourced files
// Statements one top-level command may run; without loops only runaway recursion gets there.
const unsigned long kMaxStatements = 1000000;

// Arguments point into the token vector of the text being run, so they stay valid only while that
// vector lives.
typedef std::vector<const Token*> Args;

// A procedure's body is a range of the tokens of the text that defined it, shared with every
// procedure defined in the same text: nested definitions cost no copies.
struct Proc {
    // Each procedure holds a reference to these tokens, keeping them alive as long as any
    // procedure defined in that text remains.
    std::shared_ptr<const Tokens> tokens;
    // Half-open range of the body's tokens, between its braces and excluding them.
    size_t begin, end;
};

bool isFlag(const Token* a, const char* longName, const char* shortName) {
    return a->kind == Token::Word && (a->text == longName || a->text == shortName);
}

// One interpreter per process: procedures outlive a command (and a new scene), and commands nest
// when a compute or a plug-in's initialize runs commands.
class Interpreter {
public:
    // Tokenizes and runs text; result receives the result of the last statement run.
    MStatus runText(const std::string& text, std::string& result);
    void forgetProcedures() { procs_.clear(); }

private:
    typedef MStatus (Interpreter::*Handler)(const char* who, const Args& args);
    struct Command {
        const char* name;
        Handler handler;
    };
    // Builtin commands, matched by exact name before any procedure is considered.
    static const Command kCommands[];

    MStatus run(const std::shared_ptr<const Tokens>& tokens, size_t begin, size_t end);
    MStatus defineProc(const std::shared_ptr<const Tokens>& tokens, size_t& i, size_t end);
    MStatus statement(const Tokens& t, size_t i, size_t j);
    MStatus command(const std::string& name, const Args& args, bool callForm);
    MStatus callProc(const std::string& name);
    MStatus runNested(const std::shared_ptr<const Tokens>& tokens, size_t begin, size_t end,
                      const char* who, const char* tooDeep);
    bool expectCount(const char* who, const Args& args, size_t count);

    MStatus print(const char* who, const Args& args);
    MStatus source(const char* who, const Args& args);
    MStatus loadPlugin(const char* who, const Args& args);
    MStatus unloadPlugin(const char* who, const Args& args);
    MStatus createNode(const char* who, const Args& args);
    MStatus setAttr(const char* who, const Args& args);
    MStatus getAttr(const char* who, const Args& args);
    MStatus connectAttr(const char* who, const Args& args);
    MStatus disconnectAttr(const char* who, const Args& args);
    MStatus deleteNodes(const char* who, const Args& args);
    MStatus currentTime(const char* who, const Args& args);

    std::unordered_map<std::string, Proc> procs_;
    int depth_ = 0;           // nested proc calls and sourced files
    int active_ = 0;          // nested runText calls (a compute may run commands)
    unsigned long steps_ = 0; // statements run by the outermost command so far
    std::string result_;      // of the statement run last
};

const Interpreter::Command Interpreter::kCommands[] = {
    {"print", &Interpreter::print},
    {"source", &Interpreter::source},
    {"loadPlugin", &Interpreter::loadPlugin},
    {"unloadPlugin", &Interpreter::unloadPlugin},
    {"createNode", &Interpreter::createNode},
    {"setAttr", &Interpreter::setAttr},
    {"getAttr", &Interpreter::getAttr},
    {"connectAttr", &Interpreter::connectAttr},
    {"disconnectAttr", &Interpreter::disconnectAttr},
    {"delete", &Interpreter::deleteNodes},
    {"currentTime", &Interpreter::currentTime},
};

// Every caller shares this instance, so procedures and nesting counters are process-wide.
Interpreter& interpreter() {
    // Never freed: plug-ins may run commands while the process exits.
    static Interpreter* instance = new Interpreter;
    return *instance;
}

MStatus Interpreter::runText(const std::string& text, std::string& result) {
    // Restores the nesting state however the command ends; a nested command keeps the result of
    // the statement that runs it.
    struct Nesting {
        Interpreter& in;
        int depth;
        std::string result;
        // The guard saves the caller's depth and result and puts them back on every exit,
        // including the exception path. `steps_` resets only when the outermost runText starts, so
        // nested commands count toward the same statement limit.
        explicit Nesting(Interpreter& i) : in(i), depth(i.depth_), result(std::move(i.result_)) {
            if (in.active_++ == 0) in.steps_ = 0;
            in.result_.clear();
        }
        ~Nesting() {
            --in.active_;
            in.depth_ = depth;
            in.result_ = std::move(result);
        }
    } nesting(*this);
    // Any exception thrown while tokenizing or running is reported as running out of memory.
    try {
        auto tokens = std::make_shared<Tokens>();
        std::string problem;
        if (!tokenize(text, *tokens, problem)) {
            error("", "Syntax error: " + problem);
            return MStatus::kFailure;
        }
        MStatus s = run(tokens, 0, tokens->size());
        // result is set only after a run, so after a syntax error it keeps what the caller passed
        // in.
        result = result_;
        return s;
    } catch (...) {
        error("", "Out of memory while running a command");
        return MStatus::kInsufficientMemory;
    }
}

MStatus Interpreter::run(const std::shared_ptr<const Tokens>& tokens, size_t begin, size_t end) {
    const Tokens& t = *tokens;
    size_t i = begin;
    while (i < end) {
        const Token& tok = t[i];
        // Separators and braces outside a proc definition are skipped, so a braced block runs as
        // plain statements.
        if (tok.kind == Token::Semi || tok.kind == Token::LBrace || tok.kind == Token::RBrace) {
            ++i;
            continue;
        }
        if (tok.kind == Token::Word && (tok.text == "global" || tok.text == "proc")) {
            MStatus s = defineProc(tokens, i, end);
            if (!s) return s;
            continue;
        }
        // A statement ends at the next ';', '{' or '}', or at the end of the range.
        size_t j = i;
        while (j < end && t[j].kind != Token::Semi && t[j].kind != Token::LBrace &&
               t[j].kind != Token::RBrace)
            ++j;
        // Only the outermost text's own statements are reported.
        const bool reported = depth_ == 0 && active_ == 1 && app().statementHook;
        // The hook hears about each top-level statement twice: before, with its line, and after,
        // with success and the result.
        if (reported) app().statementHook(tok.line, false, false, "", app().statementHookUser);
        MStatus s = statement(t, i, j);
        if (reported)
            app().statementHook(tok.line, true, bool(s), result_.c_str(), app().statementHookUser);
        // The first failing statement stops the rest of the text and its status is passed up.
        if (!s) return s;
        i = j;
    }
    return MStatus::kSuccess;
}

// [global] proc [type] NAME() { ... } starting at i; i ends after the closing brace.
MStatus Interpreter::defineProc(const std::shared_ptr<const Tokens>& tokens, size_t& i,
                                size_t end) {
    const Tokens& t = *tokens;
    const Token& tok = t[i];
    size_t j = i;
    if (tok.text == "global") {
        ++j;
        if (j >= end || t[j].kind != Token::Word || t[j].text != "proc") {
            error("global", "line " + std::to_string(tok.line) + ": Expected proc");
            return MStatus::kFailure;
        }
    }
    ++j;
    std::string name;
    // The last word before '(' becomes the name, so "global proc int foo()" defines foo.
    while (j < end && t[j].kind == Token::Word)
        name = t[j++].text; // return type, name
    if (name.empty() || j + 2 >= end || t[j].kind != Token::LParen ||
        t[j + 1].kind != Token::RParen || t[j + 2].kind != Token::LBrace) {
        error("proc", "line " + std::to_string(tok.line) +
                          ": Expected a procedure without arguments: proc NAME() { ... }");
        return MStatus::kFailure;
    }
    const size_t bodyStart = j + 3;
    size_t k = bodyStart;
    // Brace counting finds the matching close; with none, the body runs to the end and i moves
    // past end, which ends the caller's loop.
    for (int depth = 1; k < end; ++k) {
        if (t[k].kind == Token::LBrace) ++depth;
        if (t[k].kind == Token::RBrace && --depth == 0) break;
    }
    // Defining a name again replaces the earlier body.
    procs_[name] = Proc{tokens, bodyStart, k};
    i = k + 1;
    return MStatus::kSuccess;
}

// The simple statement t[i..j): a command or procedure name and its arguments.
MStatus Interpreter::statement(const Tokens& t, size_t i, size_t j) {
    const Token& tok = t[i];
    if (tok.kind != Token::Word) {
        error("", "line " + std::to_string(tok.line) + ": Syntax error near \"" + tok.text + "\"");
        return MStatus::kFailure;
    }
    Args args;
    bool callForm = false;
    for (size_t a = i + 1; a < j; ++a) {
        if (t[a].kind == Token::LParen || t[a].kind == Token::RParen) {
            // Only the exact form NAME ( ) is a call; any other parenthesis is a syntax error.
            if (a == i + 1 && j == i + 3 && t[a].kind == Token::LParen &&
                t[a + 1].kind == Token::RParen) {
                callForm = true;
                break;
            }
            error(tok.text.c_str(), "line " + std::to_string(t[a].line) + ": Syntax error near \"" +
                                        t[a].text + "\"");
            return MStatus::kFailure;
        }
        args.push_back(&t[a]);
    }
    // Counted before the command runs, so statements inside procs and sourced files count too.
    if (++steps_ > kMaxStatements) {
        error(tok.text.c_str(), "Too many statements run by one command; stopped");
        return MStatus::kFailure;
    }
    return command(tok.text, args, callForm);
}

MStatus Interpreter::command(const std::string& name, const Args& args, bool callForm) {
    const char* who = name.c_str();
    result_.clear();
    // The call form skips builtins, so NAME() always looks for a procedure even when a builtin
    // shares the name.
    if (callForm) return callProc(name);
    for (const Command& c : kCommands)
        if (name == c.name) return (this->*c.handler)(who, args);
    // A bare word that is not a builtin runs the procedure of that name; with arguments it is
    // refused, because procedures take none.
    if (!args.empty() && procs_.count(name)) {
        error(who, "The procedure takes no arguments");
        return MStatus::kInvalidParameter;
    }
    return callProc(name);
}

MStatus Interpreter::callProc(const std::string& name) {
    auto found = procs_.find(name);
    if (found == procs_.end()) {
        error(name.c_str(), "Cannot find procedure or command");
        return MStatus::kNotFound;
    }
    // Held here: the body may redefine its own procedure.
    const Proc proc = found->second;
    return runNested(proc.tokens, proc.begin, proc.end, name.c_str(), "Calls nested too deeply");
}

MStatus Interpreter::runNested(const std::shared_ptr<const Tokens>& tokens, size_t begin,
                               size_t end, const char* who, const char* tooDeep) {
    // If run throws, `depth_` is restored by the Nesting guard in `runText` instead of the
    // decrement below.
    if (depth_ >= kMaxDepth) {
        error(who, tooDeep);
        return MStatus::kFailure;
    }
    ++depth_;
    MStatus s = run(tokens, begin, end);
    --depth_;
    return s;
}

bool Interpreter::expectCount(const char* who, const Args& args, size_t count) {
    if (args.size() == count) return true;
    error(who, "Expected " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                   ", got " + std::to_string(args.size()));
    return false;
}

MStatus Interpreter::print(const char* who, const Args& args) {
    if (!expectCount(who, args, 1)) return MStatus::kInvalidParameter;
    message(MessageKind::Output, args[0]->text);
    return MStatus::kSuccess;
}

MStatus Interpreter::source(const char* who, const Args& args) {
    if (args.size() != 1) {
        error(who, "Expected one file name");
        return MStatus::kInvalidParameter;
    }
    const std::string& name = args[0]->text;
    std::string path;
    // A name containing either slash is used as given; otherwise the script path folders are tried
    // in order and the first existing file wins, with '/' added between folder and name when
    // missing.
    bool explicitPath = name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
    if (explicitPath) {
        if (pathExists(name)) path = name;
    } else {
        const MStringArray& folders = app().scriptPath;
        for (unsigned i = 0; i < folders.length() && path.empty(); ++i) {
            std::string candidate = str(folders[i]);
            if (!candidate.empty() && candidate.back() != '/') candidate += '/';
            candidate += name;
            if (pathExists(candidate)) path = candidate;
        }
    }
    if (path.empty()) {
        error(who, "Cannot find file \"" + name + "\"" +
                       (explicitPath ? std::string() : std::string(" in the script path")));
        return MStatus::kNotFound;
    }
    std::string text, detail;
    switch (readScriptFile(path, text, detail)) {
    case ScriptRead::Ok:
        break;
    case ScriptRead::CannotOpen:
        error(who, "Cannot read " + path);
        return MStatus::kFailure;
    case ScriptRead::NotRegular:
        error(who, path + ": Not a regular file (" + detail + ")");
        return MStatus::kFailure;
    case ScriptRead::TooLarge:
        error(who, path + ": File too large");
        return MStatus::kFailure;
    case ScriptRead::ReadError:
        error(who, path + ": Read error");
        return MStatus::kFailure;
    }
    auto tokens = std::make_shared<Tokens>();
    std::string problem;
    if (!tokenize(text, *tokens, problem)) {
        error(who, path + " " + problem);
        return MStatus::kFailure;
    }
    MStatus s = runNested(tokens, 0, tokens->size(), who, "Scripts nested too deeply");
    // A sourced file leaves no result, whatever its last statement produced.
    result_.clear();
    return s;
}

MStatus Interpreter::loadPlugin(const char* who, const Args& args) {
    Args paths;
    // -quiet or -qt may appear anywhere and is ignored; exactly one other argument must remain.
    for (const Token* a : args)
        if (!isFlag(a, "-quiet", "-qt")) paths.push_back(a);
    if (paths.size() != 1) {
        error(who, "Expected one module path");
        return MStatus::kInvalidParameter;
    }
    MString loaded;
    MStatus s = loadPluginImpl(who, MString(paths[0]->text.c_str()), &loaded);
    // On success the result is the name that `loadPluginImpl` reports.
    if (s) result_ = str(loaded);
    return s;
}

MStatus Interpreter::unloadPlugin(const char* who, const Args& args) {
    Args names;
    // -force or -f may appear anywhere and is ignored; exactly one plug-in name must remain.
    for (const Token* a : args)
        if (!isFlag(a, "-force", "-f")) names.push_back(a);
    if (names.size() != 1) {
        error(who, "Expected one plug-in name");
        return MStatus::kInvalidParameter;
    }
    return unloadPluginImpl(who, MString(names[0]->text.c_str()));
}

MStatus Interpreter::createNode(const char* who, const Args& args) {
    std::string type, name;
    for (size_t i = 0; i < args.size(); ++i) {
        const Token* a = args[i];
        // -n or -name takes the next argument as the node name; any other word starting with '-'
        // is refused, and the first remaining argument is the type.
        if (isFlag(a, "-n", "-name")) {
            if (i + 1 >= args.size()) {
                error(who, "Flag " + a->text + " needs a value");
                return MStatus::kInvalidParameter;
            }
            name = args[++i]->text;
        } else if (a->kind == Token::Word && a->text.size() > 1 && a->text[0] == '-') {
            error(who, "Invalid flag: " + a->text);
            return MStatus::kInvalidParameter;
        } else if (type.empty()) {
            type = a->text;
        } else {
            error(who, "Unexpected argument: " + a->text);
            return MStatus::kInvalidParameter;
        }
    }
    if (type.empty()) {
        error(who, "Expected a node type");
        return MStatus::kInvalidParameter;
    }
    MStatus s;
    MObject node = createNodeImpl(who, MString(type.c_str()), MString(name.c_str()), &s);
    // The result is the created node's stored name.
    if (s) result_ = str(static_cast<Node*>(node.hostObject())->name);
    return s;
}

MStatus Interpreter::setAttr(const char* who, const Args& args) {
    std::string plugText, typeName, value;
    bool haveValue = false, haveType = false;
    // -type may appear anywhere; the first other argument is the plug, the second the value, and a
    // third is refused.
    for (size_t i = 0; i < args.size(); ++i) {
        const Token* a = args[i];
        if (a->kind == Token::Word && a->text == "-type") {
            if (i + 1 >= args.size()) {
                error(who, "Flag -type needs a value");
                return MStatus::kInvalidParameter;
            }
            typeName = args[++i]->text;
            haveType = true;
        } else if (plugText.empty()) {
            plugText = a->text;
        } else if (!haveValue) {
            value = a->text;
            haveValue = true;
        } else {
            error(who, "Unexpected argument: " + a->text);
            return MStatus::kInvalidParameter;
        }
    }
    if (plugText.empty() || !haveValue) {
        error(who, "Expected an attribute and a value");
        return MStatus::kInvalidParameter;
    }
    MStatus s;
    MPlug plug = findPlugImpl(who, MString(plugText.c_str()), &s);
    if (!s) return s;
    Node* node = nodeOf(plug.node());
    int index = slotOf(node, plug.attribute());
    const Attribute& attr = *node->type->attribute(index);
    std::string name = plugName(node, index);
    // Checks run in order: writable, not driven by a connection, -type fitting, then the value
    // kind.
    if (!attr.writable) {
        error(who, "The attribute " + name + " is not writable");
        return MStatus::kInvalidParameter;
    }
    if (incoming(node, index)) {
        error(who, "The attribute " + name + " is connected and cannot be set");
        return MStatus::kInvalidParameter;
    }
    // -type is accepted only as "string" and only on string attributes.
    if (haveType && (typeName != "string" || attr.value != ValueKind::String)) {
        error(who, "Type \"" + typeName + "\" does not fit the attribute " + name);
        return MStatus::kInvalidParameter;
    }
    if (attr.value == ValueKind::String) {
        s = plug.setValue(MString(value.c_str()));
    } else if (attr.value == ValueKind::Data) {
        error(who, "The attribute " + name + " holds data that cannot be set from a command");
        return MStatus::kInvalidParameter;
    } else {
        double number = 0.0;
        // Boolean words are tried before numbers.
        if (!parseBoolWord(value, number) && !parseDouble(value, number)) {
            error(who, "Invalid value for " + name + ": \"" + value + "\"");
            return MStatus::kInvalidParameter;
        }
        // Numbers for time attributes are read in the current UI unit.
        s = attr.value == ValueKind::Time ? plug.setValue(MTime(number, MTime::uiUnit()))
                                          : plug.setValue(number);
    }
    if (!s) error(who, "Cannot set " + name);
    return s;
}

MStatus Interpreter::getAttr(const char* who, const Args& args) {
    if (args.size() != 1) {
        error(who, "Expected one attribute");
        return MStatus::kInvalidParameter;
    }
    MStatus s;
    MPlug plug = findPlugImpl(who, MString(args[0]->text.c_str()), &s);
    if (!s) return s;
    Node* node = nodeOf(plug.node());
    int index = slotOf(node, plug.attribute());
    // A failed evaluation leaves the value as it stood; the node reports its own problems.
    evaluate(node, index);
    // Evaluation may run computes or commands that delete the node, so it is checked before the
    // value is read.
    if (!node->alive()) {
        error(who, "The node was deleted during evaluation");
        return MStatus::kFailure;
    }
    result_ = describeValue(node, index);
    return MStatus::kSuccess;
}

MStatus Interpreter::currentTime(const char* who, const Args& args) {
    // One argument other than -q or -query sets the time; no argument, or just the query flag,
    // only queries. Either way the result is the current time in the UI unit.
    if (args.size() == 1 && !(args[0]->text == "-q" || args[0]->text == "-query")) {
        double t = 0.0;
        if (!parseDouble(args[0]->text, t)) {
            error(who, "Invalid time: \"" + args[0]->text + "\"");
            return MStatus::kInvalidParameter;
        }
        setTime(MTime(t, MTime::uiUnit()));
    } else if (args.size() > 1) {
        error(who, "Expected one time");
        return MStatus::kInvalidParameter;
    }
    result_ = formatNumber(fhost::currentTime().as(MTime::uiUnit()));
    return MStatus::kSuccess;
}

MStatus Interpreter::connectAttr(const char* who, const Args& args) {
    if (!expectCount(who, args, 2)) return MStatus::kInvalidParameter;
    MStatus s;
    MPlug from = findPlugImpl(who, MString(args[0]->text.c_str()), &s);
    if (!s) return s;
    MPlug to = findPlugImpl(who, MString(args[1]->text.c_str()), &s);
    if (!s) return s;
    // Both plugs must resolve before `connectImpl` is asked to join them; the first failure is
    // returned unchanged.
    return connectImpl(who, from, to);
}

MStatus Interpreter::disconnectAttr(const char* who, const Args& args) {
    if (!expectCount(who, args, 2)) return MStatus::kInvalidParameter;
    MStatus s;
    MPlug from = findPlugImpl(who, MString(args[0]->text.c_str()), &s);
    if (!s) return s;
    MPlug to = findPlugImpl(who, MString(args[1]->text.c_str()), &s);
    if (!s) return s;
    return fhost::disconnect(from, to);
}

MStatus Interpreter::deleteNodes(const char* who, const Args& args) {
    if (args.empty()) {
        error(who, "Expected node names");
        return MStatus::kInvalidParameter;
    }
    // Nodes are deleted in the order given, and the first missing name or failed deletion stops
    // the loop, so nodes already deleted stay deleted.
    for (const Token* a : args) {
        MObject node = findNode(MString(a->text.c_str()));
        if (node.isNull()) {
            error(who, "No object matches name: " + a->text);
            return MStatus::kNotFound;
        }
        MStatus s = deleteNode(node);
        if (!s) return s;
    }
    return MStatus::kSuccess;
}

} // namespace

MStatus runCommand(const MString& text, std::string& result) {
    // Procedures defined by this text stay for later commands until `forgetProcedures` clears
    // them.
    return interpreter().runText(str(text), result);
}

void setScriptPath(const MStringArray& folders) {
    app().scriptPath = folders;
}
void setStatementHook(StatementHook hook, void* user) {
    app().statementHook = hook;
    app().statementHookUser = user;
}
void addScriptPath(const MString& folder) {
    app().scriptPath.append(folder);
}
void forgetProcedures() {
    interpreter().forgetProcedures();
}

} // namespace fhost

namespace {
MStatus execute(const MString& command, std::string& result, bool displayEnabled) {
    MStatus s = fhost::runCommand(command, result);
    // The result is echoed as an info message only on success, when display is enabled and the
    // result is not empty.
    if (s && displayEnabled && !result.empty())
        fhost::message(fhost::MessageKind::Info, "// Result: " + result);
    return s;
}

// Whitespace-separated numbers of a result; anything else gives no numbers.
template <typename Array, typename T> void toNumbers(const std::string& text, Array& out) {
    out.clear();
    size_t i = 0;
    // Only spaces separate numbers, and one word that does not parse empties the whole array. For
    // example "1 2.5" gives the ints 1 and 2, since the cast truncates.
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ')
            ++j;
        if (j == i) break;
        double v = 0.0;
        if (!fhost::parseDouble(text.substr(i, j - i), v)) {
            out.clear();
            return;
        }
        // The cast of 0.5 is zero only for an integer T. NaN fails the first comparison and
        // becomes the minimum.
        if (static_cast<T>(0.5) == 0) { // integer results saturate instead of overflowing
            if (!(v >= -2147483648.0)) v = -2147483648.0;
            if (v > 2147483647.0) v = 2147483647.0;
        }
        out.append(static_cast<T>(v));
        i = j;
    }
}
} // namespace

MStatus MGlobal::executeCommand(const MString& command, bool displayEnabled, bool) {
    std::string result;
    // The last flag is accepted and ignored by every overload.
    return execute(command, result, displayEnabled);
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool displayEnabled,
                                bool) {
    std::string r;
    MStatus s = execute(command, r, displayEnabled);
    result = r.c_str();
    return s;
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool displayEnabled,
                                bool) {
    std::string r;
    MStatus s = execute(command, r, displayEnabled);
    result.clear();
    // The whole result becomes one element, or none when it is empty.
    if (!r.empty()) result.append(MString(r.c_str()));
    return s;
}

MStatus MGlobal::executeCommand(const MString& command, MIntArray& result, bool displayEnabled,
                                bool) {
    std::string r;
    MStatus s = execute(command, r, displayEnabled);
    toNumbers<MIntArray, int>(r, result);
    return s;
}

MStatus MGlobal::executeCommand(const MString& command, MDoubleArray& result, bool displayEnabled,
                                bool) {
    std::string r;
    MStatus s = execute(command, r, displayEnabled);
    toNumbers<MDoubleArray, double>(r, result);
    return s;
}
