#pragma once
// The command language's text: tokens, the numbers and words of arguments, and script files.
#include <string>
#include <vector>

namespace fhost {

struct Token {
    enum Kind { Word, String, Semi, LBrace, RBrace, LParen, RParen } kind;
    std::string text;
    int line;
};
typedef std::vector<Token> Tokens;

// A script larger than this is refused, whether sourced or run by the tool.
const long kMaxScriptBytes = 16L << 20;

// Splits text into tokens; false with a message naming the line on a lexical error or on braces
// that do not pair up.
bool tokenize(const std::string& src, Tokens& out, std::string& problem);

bool parseDouble(const std::string& s, double& value);
// true/on/yes and false/off/no.
bool parseBoolWord(const std::string& s, double& value);
std::string formatNumber(double v);

enum class ScriptRead { Ok, CannotOpen, NotRegular, TooLarge, ReadError };
// Reads a whole script file. `detail` tells why it could not be opened (the system's reason) or
// what it is instead of a regular file.
ScriptRead readScriptFile(const std::string& path, std::string& text, std::string& detail);

} // namespace fhost
