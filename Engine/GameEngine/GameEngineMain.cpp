#include <cstdlib>

#include "Platform/QuitRequest.h"
#include "app/ProgramEntry.h"

int main(int argc, char** argv) {
    // First: a signal during start-up is a quit request too, not a kill.
    plat::InstallQuitSignalHandlers();
    // ... and one that start-up cannot take ends the process soon after.
    plat::ArmStartupQuitWatch(1.0);
    std::exit(RunProgram(argc, argv));
}
