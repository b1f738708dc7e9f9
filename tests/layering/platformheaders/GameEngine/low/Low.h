#pragma once
#include "Platform/P.h"
#include <SDL2/SDL_opengl.h>
struct Low {};
