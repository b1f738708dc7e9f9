#include "app/CursorProps.h"

namespace {

template <class Map, class T> bool Find(const Map& map, const char* key, T& out) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    out = it->second;
    return true;
}

} // namespace

std::shared_ptr<MemoryCursorProps> MemoryCursorProps::MakeModuleDefaults() {
    auto props = std::make_shared<MemoryCursorProps>();
    props->mFloats = {{"Cursor Size", 32.0f}, {"Cursor Offset X", 0.0f}, {"Cursor Offset Y", 0.0f}};
    props->mColors = {{"Cursor Color", Color(1.0f, 1.0f, 1.0f, 1.0f)}};
    props->mTextures = {{"Cursor Texture", String()}};
    return props;
}

bool MemoryCursorProps::GetFloat(const char* key, float& out) { return Find(mFloats, key, out); }

bool MemoryCursorProps::GetColor(const char* key, Color& out) { return Find(mColors, key, out); }

bool MemoryCursorProps::GetTexture(const char* key, String& out) { return Find(mTextures, key, out); }
