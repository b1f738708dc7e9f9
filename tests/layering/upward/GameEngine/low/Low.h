#pragma once
#include "Platform/P.h"
#include "high/High.h"
struct Low {};
