#include "high/High.h"
#include "SDL.h"
int main() { return 0; }
