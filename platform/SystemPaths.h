#pragma once
#include <string>

// Where the desktop keeps things, after the XDG base directory rules. Paths use "/" and
// have no trailing "/".

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string ConfigHomeDir();
// $XDG_CACHE_HOME, else $HOME/.cache.
std::string CacheHomeDir();
// XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Documents.
std::string DocumentsDir();
// $XDG_RUNTIME_DIR, or empty when unset.
std::string RuntimeDir();
// Full path of the running program, or empty when it cannot be read.
std::string ExecutablePath();
