#include "Platform/ProcessEnd.h"

#include <cstdio>
#include <unistd.h>

namespace plat {

void EndProcessNow(int exitCode) {
    std::fflush(nullptr);
    ::_exit(exitCode);
}

}  // namespace plat
