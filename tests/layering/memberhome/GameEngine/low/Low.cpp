#include "low/Low.h"
int Low::sCount = 0;
void Low::Run() {}
