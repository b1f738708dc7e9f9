#include <cstdlib>

#include "app/ProgramEntry.h"

int main(int argc, char** argv) { std::exit(RunProgram(argc, argv)); }
