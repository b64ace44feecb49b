#pragma once
// A look at a module file's headers before the system loader maps it: the loader trusts them and
// crashes on a truncated file, or names a module for another machine "No such file or directory".

#include <string>

namespace fhost {

// False, with what is wrong in why ("module is truncated (12,288 of 40,960 bytes)"), when the
// file at path is not a module this host can load. True when it looks loadable, and also when the
// file cannot be examined at all: the system loader then gives its own reason.
bool checkModuleHeaders(const std::string& path, std::string& why);

} // namespace fhost
