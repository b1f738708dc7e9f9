// Writes the sample game's data into the folder named on the command line.
#include "app/SampleGameData.h"

int main(int argc, char** argv) { return RunSampleGameGenerator(argc, argv); }
