#pragma once
// Texts that identify this machine across runs, for the engine to fold into its
// machine identifier.
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Reads the whole text file at `path` into *text; false when it cannot. Tests pass
// their own to stand in for the system's files.
using TextFileReader = std::function<bool(const char* path, std::string* text)>;

// The identity texts, each with surrounding white space removed, empty ones dropped:
// the content of /etc/machine-id alone when it is readable and not empty; else, in
// this order, those of /sys/class/dmi/id/product_uuid, board_serial and
// product_serial that are readable and not empty (the system lets only root read
// some). An empty list when there is none. `read` defaults to the real files.
std::vector<std::string> MachineIdentityTexts(const TextFileReader& read = {});

// Reads a small text file (at most 64 KiB are kept). False when it cannot be opened.
bool ReadSmallTextFile(const char* path, std::string* text);

}  // namespace plat
