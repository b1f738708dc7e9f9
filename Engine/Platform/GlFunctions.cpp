#include "Platform/GlFunctions.h"

#include <SDL2/SDL.h>

namespace plat::gl {

Functions& Get() {
    static Functions sFunctions;
    return sFunctions;
}

bool Load(std::string* missing) {
    Functions& f = Get();
#define GE_GL_LOAD(ret, name, params)                                                                      \
    f.name = reinterpret_cast<ret(APIENTRY*) params>(SDL_GL_GetProcAddress("gl" #name));                  \
    if (!f.name) {                                                                                         \
        if (missing) *missing = "gl" #name;                                                                \
        return false;                                                                                      \
    }
    GE_GL_FUNCTIONS(GE_GL_LOAD)
#undef GE_GL_LOAD
    return true;
}

} // namespace plat::gl
