#include "low/Low.h"
// The same, named in the allow list.
int Low::sCount = 1;
