// The command language's text: the tokenizer, argument values and reading script files.
#include "Script.h"

#include "Internal.h"

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fhost {

namespace {

// The six ASCII white-space characters, tested directly so that no locale applies.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Ends a word. '/' does not, so "a//b" is a single word: comments are recognized only where a
// token would start.
bool isDelimiter(char c) {
    return isSpace(c) || c == ';' || c == '{' || c == '}' || c == '(' || c == ')' || c == '"';
}

std::string atLine(int line, const char* what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Skips a /* */ comment that starts at i; false when it is not closed.
bool skipBlockComment(const std::string& src, size_t& i, int& line) {
    const size_t n = src.size();
    i += 2;
    while (i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == '/')) {
        if (src[i] == '\n') ++line;
        ++i;
    }
    if (i >= n) return false;
    i += 2;
    return true;
}

char unescape(char e) {
    switch (e) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    default:
        return e; // \" \\ and any other escaped character stand for themselves
    }
}

// Reads the string literal whose opening quote is at i; false when the line ends first.
bool readString(const std::string& src, size_t& i, int& line, std::string& text) {
    const size_t n = src.size();
    ++i;
    while (i < n) {
        char d = src[i++];
        if (d == '"') return true;
        if (d == '\n') return false;
        if (d == '\\' && i < n) {
            const char e = src[i++];
            d = unescape(e);
            if (e == '\n') ++line;
        }
        text += d;
    }
    return false;
}

// Any character other than the first four maps to RParen; tokenize passes only the five
// punctuation characters.
Token::Kind punctuation(char c) {
    return c == ';'   ? Token::Semi
           : c == '{' ? Token::LBrace
           : c == '}' ? Token::RBrace
           : c == '(' ? Token::LParen
                      : Token::RParen;
}

// Braces must pair up so that procedure bodies are well defined.
bool checkBraces(const Tokens& tokens, std::string& problem) {
    std::vector<int> open;
    for (const Token& t : tokens) {
        if (t.kind == Token::LBrace) open.push_back(t.line);
        if (t.kind == Token::RBrace) {
            if (open.empty()) {
                problem = atLine(t.line, "Unexpected }");
                return false;
            }
            open.pop_back();
        }
    }
    if (!open.empty()) {
        problem = atLine(open.back(), "Missing }");
        return false;
    }
    return true;
}

} // namespace

// Tokens are appended to out, each with the line where it starts. On failure, out keeps the tokens
// read up to the error.
bool tokenize(const std::string& src, Tokens& out, std::string& problem) {
    int line = 1;
    size_t i = 0;
    const size_t n = src.size();
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (isSpace(c)) {
            ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            const int start = line;
            if (!skipBlockComment(src, i, line)) {
                problem = atLine(start, "Unterminated comment");
                return false;
            }
        } else if (c == '"') {
            const int start = line;
            std::string text;
            if (!readString(src, i, line, text)) {
                problem = atLine(start, "Unterminated string");
                return false;
            }
            out.push_back(Token{Token::String, text, start});
        } else if (c == ';' || c == '{' || c == '}' || c == '(' || c == ')') {
            out.push_back(Token{punctuation(c), std::string(1, c), line});
            ++i;
        } else {
            const size_t start = i;
            while (i < n && !isDelimiter(src[i]))
                ++i;
            out.push_back(Token{Token::Word, src.substr(start, i - start), line});
        }
    }
    return checkBraces(out, problem);
}

// from_chars rejects a leading '+', so it is skipped here, and the whole string must be consumed.
// Example: "1e3" gives 1000, while "+", " 1" and "1.5x" fail.
bool parseDouble(const std::string& s, double& value) {
    const char* b = s.c_str();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, value);
    return b != e && r.ec == std::errc() && r.ptr == e;
}

// Case-sensitive: "True" is not accepted.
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

// Fifteen significant digits, so 0.1 prints as "0.1" and 1e20 as "1e+20".
std::string formatNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

ScriptRead readScriptFile(const std::string& path, std::string& text, std::string& detail) {
    // A FIFO would block and a device never end: refuse them before opening.
    detail = notRegularFile(path);
    if (!detail.empty()) return ScriptRead::NotRegular;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        detail = std::strerror(errno);
        return ScriptRead::CannotOpen;
    }
    // On the heap: sourcing nests, and a Windows thread has only 1 MiB of stack.
    std::vector<char> buffer(65536);
    size_t got;
    ScriptRead result = ScriptRead::Ok;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        // The limit is tested before each chunk is appended, so a file of exactly 16 MiB is
        // accepted. On TooLarge, text keeps the chunks read before the limit was crossed.
        if (static_cast<long>(text.size() + got) > kMaxScriptBytes) {
            result = ScriptRead::TooLarge;
            break;
        }
        text.append(buffer.data(), got);
    }
    // ferror tells a read failure from the end of the file. TooLarge takes precedence.
    if (result == ScriptRead::Ok && std::ferror(f)) result = ScriptRead::ReadError;
    std::fclose(f);
    return result;
}

// Any exception from reading, for example a failed allocation while text grows, is reported as
// "out of memory".
bool readScript(const MString& path, MString& text, MString& problem) {
    std::string content, detail;
    ScriptRead read;
    try {
        read = readScriptFile(str(path), content, detail);
    } catch (...) {
        problem = "out of memory";
        return false;
    }
    switch (read) {
    case ScriptRead::Ok:
        // The explicit length keeps the whole content, NUL bytes included.
        text = MString(content.data(), static_cast<int>(content.size()));
        return true;
    case ScriptRead::CannotOpen:
        problem = detail.c_str();
        break;
    case ScriptRead::NotRegular:
        problem = ("not a regular file (" + detail + ")").c_str();
        break;
    case ScriptRead::TooLarge:
        // This message must be kept in step with kMaxScriptBytes.
        problem = "larger than 16 MiB";
        break;
    case ScriptRead::ReadError:
        problem = "read error";
        break;
    }
    return false;
}

} // namespace fhost
