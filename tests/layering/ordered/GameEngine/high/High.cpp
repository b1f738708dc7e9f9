#include "low/Low.h"
#include "Platform/P.h"
struct High {};
