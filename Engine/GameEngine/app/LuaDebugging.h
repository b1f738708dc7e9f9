#pragma once
// The debugging family of script functions: the authoring tools' database connection, the
// debugging aids, the photo album and the texture queries. The engine has no tool
// database, debugging hook or photo album: those functions read their arguments and give
// fixed answers, so shared game scripts run unchanged. The texture functions read and
// switch the texture's mip count and filtering through TextureContentAccess. Main thread
// only.
#include <cstdint>

class K3Texture;

// A texture's contents belong to the render device. Unset members: no texture has mip
// levels or a sampler state to read (TextureGetMipMapping answers nil,
// TextureSetFiltering does nothing).
struct TextureContentAccess {
    bool (*getMipLevelCount)(K3Texture* texture, uint32_t& count) = nullptr;
    // The texture's sampler-state word; bit 8 is the filtering switch. Null: none.
    uint32_t* (*getSamplerState)(K3Texture* texture) = nullptr;
};
// Copies the access; null removes it.
void SetTextureContentAccess(const TextureContentAccess* access);
// The access to the render device's textures: their mip level count and sampler state
// (the engine installs it at start-up).
void InstallTextureContentAccess();

// The filtering switch of the sampler-state word.
constexpr uint32_t kSamplerFilteringBit = 1u << 8;

// Adds the family's functions (for the program's family table).
void AddDebuggingScriptFunctions();
