#pragma once
// Where things live on this system: the user's documents, data, config, runtime and
// temporary folders. Each answer is an absolute UTF-8 path without a trailing '/' (except "/"),
// read from the environment at every call (so tests can point them elsewhere with
// setenv), or empty when the system has no such place. Nothing is created.
#include <string>

namespace plat {

// $HOME, else the password database's home of the user; empty when neither is known.
std::string HomeFolder();

// The user's data: $XDG_DATA_HOME, else <home>/.local/share.
std::string UserDataFolder();

// The user's documents: <home>/Documents when that folder exists, else empty.
std::string DocumentsFolder();

// The user's settings: $XDG_CONFIG_HOME, else <home>/.config.
std::string ConfigFolder();

// Temporary files: $TMPDIR, else /tmp. Never empty.
std::string TempFolder();

// Per-session runtime files: $XDG_RUNTIME_DIR, else empty.
std::string RuntimeFolder();

// The full path of the running program (/proc/self/exe); empty when unreadable.
std::string ExecutablePath();

// The folder that holds the running program; empty when unknown.
std::string ExecutableFolder();

// The current working folder; empty when it cannot be read (removed, too long).
std::string WorkingFolder();

}  // namespace plat
