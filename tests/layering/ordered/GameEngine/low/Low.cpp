#include "low/Low.h"
void Low::Run() {}
