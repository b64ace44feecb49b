#pragma once

#include <string>

// The folder the host modules and scripts are looked for in: $FRASKEL_BIN_DIR where set, else the
// folder of this executable, else the current folder.
std::string executableDir();
