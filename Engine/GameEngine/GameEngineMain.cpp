#include <cstdlib>

#include "Platform/QuitRequest.h"
#include "app/ProgramEntry.h"

int main(int argc, char** argv) {
    // First: a signal during start-up is a quit request too, not a kill.
    plat::InstallQuitSignalHandlers();
    std::exit(RunProgram(argc, argv));
}
