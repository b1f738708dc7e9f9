#pragma once
// Opening a web page in the user's browser through xdg-open. The URL is handed over
// as one argument of an argument vector: no shell ever sees it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Starts a program: argv[0] is looked up on PATH, the rest are its arguments. True
// when the program started. The default (SpawnProgram) never waits for it to end.
using ProgramSpawner = std::function<bool(const std::vector<std::string>& argv)>;

// True for an "http://" or "https://" URL (scheme in any case) with something after
// the "//" and no byte below 0x21 (spaces, control characters) or 0x7F anywhere.
bool IsOpenableUrl(std::string_view url);

// The argument vector that opens `url`: {"xdg-open", url}.
std::vector<std::string> OpenUrlArguments(std::string_view url);

// Opens `url` with `spawn` (the real one when empty). False, without starting
// anything, for a URL that IsOpenableUrl refuses; else the spawner's answer.
bool OpenUrl(std::string_view url, const ProgramSpawner& spawn = {});

// Starts argv with posix_spawnp: standard input from /dev/null, standard output and
// error shared, every other descriptor closed (they are all close-on-exec). The child
// is reaped by a background thread, so none is left as a zombie. False for an empty
// argv or when the program cannot be started.
bool SpawnProgram(const std::vector<std::string>& argv);

}  // namespace plat
