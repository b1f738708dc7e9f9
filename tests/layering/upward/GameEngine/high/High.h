#pragma once
#include "Tools/Gen/Gen.h"
struct High {};
