// The host's small command language: statements ending in ';', string literals with escapes,
// '//' and '/* */' comments, argument-less procedures, and the scene commands a user needs.
#include "Internal.h"

#include <maya/MDoubleArray.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace fhost {

namespace {

const int kMaxDepth = 64;               // nested proc calls and sourced files
const long kMaxScriptBytes = 16L << 20; // a script larger than this is refused
// Statements one top-level command may run; without loops only runaway recursion gets there.
const unsigned long kMaxStatements = 1000000;

struct Token {
    enum Kind { Word, String, Semi, LBrace, RBrace, LParen, RParen } kind;
    std::string text;
    int line;
};
typedef std::vector<Token> Tokens;

struct Proc {
    std::string name;
    std::shared_ptr<const Tokens> body;
};

std::vector<Proc>& procs() {
    static std::vector<Proc>* list = new std::vector<Proc>;
    return *list;
}

int g_depth = 0;
int g_active = 0;          // nested runCommand calls (a compute may run commands)
unsigned long g_steps = 0; // statements run by the outermost command so far

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isDelimiter(char c) {
    return isSpace(c) || c == ';' || c == '{' || c == '}' || c == '(' || c == ')' || c == '"';
}

// Splits text into tokens; false with a message naming the line on a lexical error.
bool tokenize(const std::string& src, Tokens& out, std::string& problem) {
    int line = 1;
    size_t i = 0, n = src.size();
    while (i < n) {
        char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (isSpace(c)) {
            ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            int start = line;
            i += 2;
            while (i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == '/')) {
                if (src[i] == '\n') ++line;
                ++i;
            }
            if (i >= n) {
                problem = "line " + std::to_string(start) + ": Unterminated comment";
                return false;
            }
            i += 2;
        } else if (c == '"') {
            int start = line;
            std::string text;
            ++i;
            bool closed = false;
            while (i < n) {
                char d = src[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\n') break;
                if (d == '\\' && i < n) {
                    char e = src[i++];
                    switch (e) {
                    case 'n':
                        d = '\n';
                        break;
                    case 't':
                        d = '\t';
                        break;
                    case 'r':
                        d = '\r';
                        break;
                    default:
                        d = e; // \" \\ and any other escaped character stand for themselves
                    }
                    if (e == '\n') ++line;
                }
                text += d;
            }
            if (!closed) {
                problem = "line " + std::to_string(start) + ": Unterminated string";
                return false;
            }
            out.push_back(Token{Token::String, text, start});
        } else if (c == ';' || c == '{' || c == '}' || c == '(' || c == ')') {
            Token::Kind k = c == ';'   ? Token::Semi
                            : c == '{' ? Token::LBrace
                            : c == '}' ? Token::RBrace
                            : c == '(' ? Token::LParen
                                       : Token::RParen;
            out.push_back(Token{k, std::string(1, c), line});
            ++i;
        } else {
            size_t start = i;
            while (i < n && !isDelimiter(src[i]))
                ++i;
            out.push_back(Token{Token::Word, src.substr(start, i - start), line});
        }
    }
    // Braces must pair up so that procedure bodies are well defined.
    std::vector<int> open;
    for (const Token& t : out) {
        if (t.kind == Token::LBrace) open.push_back(t.line);
        if (t.kind == Token::RBrace) {
            if (open.empty()) {
                problem = "line " + std::to_string(t.line) + ": Unexpected }";
                return false;
            }
            open.pop_back();
        }
    }
    if (!open.empty()) {
        problem = "line " + std::to_string(open.back()) + ": Missing }";
        return false;
    }
    return true;
}

bool parseDouble(const std::string& s, double& value) {
    const char* b = s.c_str();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, value);
    return b != e && r.ec == std::errc() && r.ptr == e;
}

bool parseBoolWord(const std::string& s, double& value) {
    if (s == "true" || s == "on" || s == "yes") {
        value = 1.0;
        return true;
    }
    if (s == "false" || s == "off" || s == "no") {
        value = 0.0;
        return true;
    }
    return false;
}

std::string formatNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

bool fileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

class Interpreter {
public:
    std::string result;
    MStatus run(const Tokens& t, size_t begin, size_t end);

private:
    MStatus command(const std::string& name, const std::vector<const Token*>& args, bool callForm);
    MStatus callProc(const std::string& name);
    MStatus source(const std::vector<const Token*>& args);
    MStatus setAttr(const std::vector<const Token*>& args);
    MStatus getAttr(const std::vector<const Token*>& args);
    MStatus createNode(const std::vector<const Token*>& args);
    MStatus currentTimeCommand(const std::vector<const Token*>& args);
};

MStatus Interpreter::run(const Tokens& t, size_t begin, size_t end) {
    size_t i = begin;
    while (i < end) {
        const Token& tok = t[i];
        if (tok.kind == Token::Semi || tok.kind == Token::LBrace || tok.kind == Token::RBrace) {
            ++i;
            continue;
        }
        if (tok.kind == Token::Word && (tok.text == "global" || tok.text == "proc")) {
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
            while (j < end && t[j].kind == Token::Word)
                name = t[j++].text; // return type, name
            if (name.empty() || j + 2 >= end || t[j].kind != Token::LParen ||
                t[j + 1].kind != Token::RParen || t[j + 2].kind != Token::LBrace) {
                error("proc", "line " + std::to_string(tok.line) +
                                  ": Expected a procedure without arguments: proc NAME() { ... }");
                return MStatus::kFailure;
            }
            size_t bodyStart = j + 3, k = bodyStart;
            for (int depth = 1; k < end; ++k) {
                if (t[k].kind == Token::LBrace) ++depth;
                if (t[k].kind == Token::RBrace && --depth == 0) break;
            }
            auto body = std::make_shared<Tokens>(t.begin() + static_cast<long>(bodyStart),
                                                 t.begin() + static_cast<long>(k));
            bool replaced = false;
            for (Proc& p : procs()) {
                if (p.name == name) {
                    p.body = body;
                    replaced = true;
                }
            }
            if (!replaced) procs().push_back(Proc{name, body});
            i = k + 1;
            continue;
        }
        size_t j = i;
        while (j < end && t[j].kind != Token::Semi && t[j].kind != Token::LBrace &&
               t[j].kind != Token::RBrace)
            ++j;
        if (tok.kind != Token::Word) {
            error("",
                  "line " + std::to_string(tok.line) + ": Syntax error near \"" + tok.text + "\"");
            return MStatus::kFailure;
        }
        std::vector<const Token*> args;
        bool callForm = false;
        for (size_t a = i + 1; a < j; ++a) {
            if (t[a].kind == Token::LParen || t[a].kind == Token::RParen) {
                if (a == i + 1 && j == i + 3 && t[a].kind == Token::LParen &&
                    t[a + 1].kind == Token::RParen) {
                    callForm = true;
                    break;
                }
                error(tok.text.c_str(), "line " + std::to_string(t[a].line) +
                                            ": Syntax error near \"" + t[a].text + "\"");
                return MStatus::kFailure;
            }
            args.push_back(&t[a]);
        }
        if (++g_steps > kMaxStatements) {
            error(tok.text.c_str(), "Too many statements run by one command; stopped");
            return MStatus::kFailure;
        }
        MStatus status = command(tok.text, args, callForm);
        if (!status) return status;
        i = j;
    }
    return MStatus::kSuccess;
}

MStatus Interpreter::command(const std::string& name, const std::vector<const Token*>& args,
                             bool callForm) {
    const char* who = name.c_str();
    result.clear();
    if (callForm) return callProc(name);
    auto expect = [&](size_t count) {
        if (args.size() == count) return true;
        error(who, "Expected " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                       ", got " + std::to_string(args.size()));
        return false;
    };
    if (name == "print") {
        if (!expect(1)) return MStatus::kInvalidParameter;
        message(MessageKind::Output, args[0]->text);
        return MStatus::kSuccess;
    }
    if (name == "source") return source(args);
    if (name == "loadPlugin") {
        std::vector<const Token*> paths;
        for (const Token* a : args)
            if (!(a->kind == Token::Word && (a->text == "-quiet" || a->text == "-qt")))
                paths.push_back(a);
        if (paths.size() != 1) {
            error(who, "Expected one module path");
            return MStatus::kInvalidParameter;
        }
        MString loaded;
        MStatus s = loadPluginImpl(who, MString(paths[0]->text.c_str()), &loaded);
        if (s) result = str(loaded);
        return s;
    }
    if (name == "unloadPlugin") {
        std::vector<const Token*> names;
        for (const Token* a : args)
            if (!(a->kind == Token::Word && (a->text == "-force" || a->text == "-f")))
                names.push_back(a);
        if (names.size() != 1) {
            error(who, "Expected one plug-in name");
            return MStatus::kInvalidParameter;
        }
        return unloadPluginImpl(who, MString(names[0]->text.c_str()));
    }
    if (name == "createNode") return createNode(args);
    if (name == "setAttr") return setAttr(args);
    if (name == "getAttr") return getAttr(args);
    if (name == "connectAttr" || name == "disconnectAttr") {
        if (!expect(2)) return MStatus::kInvalidParameter;
        MStatus s;
        MPlug from = findPlugImpl(who, MString(args[0]->text.c_str()), &s);
        if (!s) return s;
        MPlug to = findPlugImpl(who, MString(args[1]->text.c_str()), &s);
        if (!s) return s;
        if (name == "connectAttr") return connectImpl(who, from, to);
        s = fhost::disconnect(from, to);
        return s;
    }
    if (name == "delete") {
        if (args.empty()) {
            error(who, "Expected node names");
            return MStatus::kInvalidParameter;
        }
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
    if (name == "currentTime") return currentTimeCommand(args);
    if (!args.empty()) {
        for (const Proc& p : procs()) {
            if (p.name == name) {
                error(who, "The procedure takes no arguments");
                return MStatus::kInvalidParameter;
            }
        }
    }
    return callProc(name);
}

MStatus Interpreter::callProc(const std::string& name) {
    std::shared_ptr<const Tokens> body;
    for (const Proc& p : procs())
        if (p.name == name) body = p.body;
    if (!body) {
        error(name.c_str(), "Cannot find procedure or command");
        return MStatus::kNotFound;
    }
    if (g_depth >= kMaxDepth) {
        error(name.c_str(), "Calls nested too deeply");
        return MStatus::kFailure;
    }
    ++g_depth;
    MStatus s = run(*body, 0, body->size());
    --g_depth;
    return s;
}

MStatus Interpreter::source(const std::vector<const Token*>& args) {
    const char* who = "source";
    if (args.size() != 1) {
        error(who, "Expected one file name");
        return MStatus::kInvalidParameter;
    }
    const std::string& name = args[0]->text;
    std::string path;
    bool explicitPath = name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
    if (explicitPath) {
        if (fileExists(name)) path = name;
    } else {
        const MStringArray& folders = app().scriptPath;
        for (unsigned i = 0; i < folders.length() && path.empty(); ++i) {
            std::string candidate = str(folders[i]);
            if (!candidate.empty() && candidate.back() != '/') candidate += '/';
            candidate += name;
            if (fileExists(candidate)) path = candidate;
        }
    }
    if (path.empty()) {
        error(who, "Cannot find file \"" + name + "\"" +
                       (explicitPath ? std::string() : std::string(" in the script path")));
        return MStatus::kNotFound;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error(who, "Cannot read " + path);
        return MStatus::kFailure;
    }
    std::string text;
    // On the heap: sourcing nests, and a Windows thread has only 1 MiB of stack.
    std::vector<char> buffer(65536);
    size_t got;
    bool tooLarge = false;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        if (static_cast<long>(text.size() + got) > kMaxScriptBytes) {
            tooLarge = true;
            break;
        }
        text.append(buffer.data(), got);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge || failed) {
        error(who, path + (tooLarge ? ": File too large" : ": Read error"));
        return MStatus::kFailure;
    }
    Tokens tokens;
    std::string problem;
    if (!tokenize(text, tokens, problem)) {
        error(who, path + " " + problem);
        return MStatus::kFailure;
    }
    if (g_depth >= kMaxDepth) {
        error(who, "Scripts nested too deeply");
        return MStatus::kFailure;
    }
    ++g_depth;
    MStatus s = run(tokens, 0, tokens.size());
    --g_depth;
    result.clear();
    return s;
}

MStatus Interpreter::createNode(const std::vector<const Token*>& args) {
    const char* who = "createNode";
    std::string type, name;
    for (size_t i = 0; i < args.size(); ++i) {
        const Token* a = args[i];
        if (a->kind == Token::Word && (a->text == "-n" || a->text == "-name")) {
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
    if (s) result = str(static_cast<Node*>(node.hostObject())->name);
    return s;
}

MStatus Interpreter::setAttr(const std::vector<const Token*>& args) {
    const char* who = "setAttr";
    std::string plugText, typeName, value;
    bool haveValue = false, haveType = false;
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
    if (!attr.writable) {
        error(who, "The attribute " + name + " is not writable");
        return MStatus::kInvalidParameter;
    }
    if (incoming(node, index)) {
        error(who, "The attribute " + name + " is connected and cannot be set");
        return MStatus::kInvalidParameter;
    }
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
        if (!parseBoolWord(value, number) && !parseDouble(value, number)) {
            error(who, "Invalid value for " + name + ": \"" + value + "\"");
            return MStatus::kInvalidParameter;
        }
        s = attr.value == ValueKind::Time ? plug.setValue(MTime(number, MTime::uiUnit()))
                                          : plug.setValue(number);
    }
    if (!s) error(who, "Cannot set " + name);
    return s;
}

MStatus Interpreter::getAttr(const std::vector<const Token*>& args) {
    const char* who = "getAttr";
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
    if (!node->alive()) {
        error(who, "The node was deleted during evaluation");
        return MStatus::kFailure;
    }
    result = describeValue(node, index);
    return MStatus::kSuccess;
}

MStatus Interpreter::currentTimeCommand(const std::vector<const Token*>& args) {
    const char* who = "currentTime";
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
    result = formatNumber(currentTime().as(MTime::uiUnit()));
    return MStatus::kSuccess;
}

} // namespace

MStatus runCommand(const MString& text, std::string& result) {
    // Restores the nesting counters however the command ends.
    struct Nesting {
        int depth = g_depth;
        Nesting() {
            if (g_active++ == 0) g_steps = 0;
        }
        ~Nesting() {
            --g_active;
            g_depth = depth;
        }
    } nesting;
    try {
        Tokens tokens;
        std::string problem;
        if (!tokenize(str(text), tokens, problem)) {
            error("", "Syntax error: " + problem);
            return MStatus::kFailure;
        }
        Interpreter interpreter;
        MStatus s = interpreter.run(tokens, 0, tokens.size());
        result = interpreter.result;
        return s;
    } catch (...) {
        error("", "Out of memory while running a command");
        return MStatus::kInsufficientMemory;
    }
}

void setScriptPath(const MStringArray& folders) {
    app().scriptPath = folders;
}
void addScriptPath(const MString& folder) {
    app().scriptPath.append(folder);
}
void forgetProcedures() {
    procs().clear();
}

} // namespace fhost

namespace {
MStatus execute(const MString& command, std::string& result, bool displayEnabled) {
    MStatus s = fhost::runCommand(command, result);
    if (s && displayEnabled && !result.empty())
        fhost::message(fhost::MessageKind::Info, "// Result: " + result);
    return s;
}

// Whitespace-separated numbers of a result; anything else gives no numbers.
template <typename Array, typename T> void toNumbers(const std::string& text, Array& out) {
    out.clear();
    size_t i = 0;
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
