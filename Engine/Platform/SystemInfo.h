#pragma once
// Facts about this machine that the engine reports as usage information.
#include <string>
#include <string_view>

namespace plat {

// The machine's host name; empty when it cannot be read.
std::string HostName();

// Processors this process may run on (its affinity set), at least 1.
int ProcessorCount();

// The processor's name: the first "model name" of /proc/cpuinfo. False (and *out
// untouched) when there is none (some processors do not report one).
bool GetProcessorName(std::string* out);
// The first "model name" value of a /proc/cpuinfo text; empty when there is none.
std::string ProcessorNameFromCpuInfo(std::string_view cpuinfo);

// "<PRETTY_NAME of /etc/os-release>, kernel <release>" (e.g. "Debian GNU/Linux 12
// (bookworm), kernel 6.1.0-13-amd64"); "Linux, kernel <release>" when os-release has
// no name. False (and *out untouched) when even uname fails.
bool GetOsText(std::string* out);
// The PRETTY_NAME value of an os-release text, its quotes and escapes removed;
// empty when absent.
std::string PrettyNameFromOsRelease(std::string_view osRelease);

// The video card's name. Without a rendering context Linux has no such text: false.
bool GetVideoCardText(std::string* out);

// The text of the calling thread's last system error (errno), e.g. "No such file or
// directory". The pointer stays valid until the same thread's next call.
const char* LastErrorText();

}  // namespace plat
