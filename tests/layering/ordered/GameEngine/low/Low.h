#pragma once
#include <vector>
#include "Platform/P.h"
#include "low/Other.h"
struct Low {
    void Run();
};
