#include "low/Low.h"
// A member of a lower folder's class, defined up here.
void Low::Stop() {}
