#pragma once
// What the cursor code reads from a property set: the keys of "module_cursor.prop"
// ("Cursor Size", "Cursor Offset X", "Cursor Offset Y", "Cursor Color", "Cursor
// Texture"). A handle to a set is a shared pointer to one of these; the property-set
// subsystem supplies the real reader, MemoryCursorProps stands in meanwhile and in
// tests. A texture is named by its resource name (empty: no texture).
#include <map>
#include <memory>
#include <string>

#include "core/Color.h"
#include "core/String.h"

class CursorProps {
public:
    virtual ~CursorProps() = default;
    // The set holds its object or can be loaded now.
    virtual bool IsAvailable() = 0;
    // True and the value when the key exists with exactly that type (own keys, then
    // parents); false otherwise, out unchanged.
    virtual bool GetFloat(const char* key, float& out) = 0;
    virtual bool GetColor(const char* key, Color& out) = 0;
    virtual bool GetTexture(const char* key, String& out) = 0;
};

using CursorPropsHandle = std::shared_ptr<CursorProps>;

// An in-memory set of cursor keys.
class MemoryCursorProps : public CursorProps {
public:
    bool mAvailable = true;
    std::map<std::string, float> mFloats;
    std::map<std::string, Color> mColors;
    std::map<std::string, String> mTextures;

    // The defaults merged into "module_cursor.prop": size 32, offsets 0, white, no
    // texture.
    static std::shared_ptr<MemoryCursorProps> MakeModuleDefaults();

    bool IsAvailable() override { return mAvailable; }
    bool GetFloat(const char* key, float& out) override;
    bool GetColor(const char* key, Color& out) override;
    bool GetTexture(const char* key, String& out) override;
};
