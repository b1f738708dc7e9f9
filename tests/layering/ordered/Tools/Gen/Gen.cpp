#include "low/Low.h"
#include "Tools/Gen/Gen.h"
