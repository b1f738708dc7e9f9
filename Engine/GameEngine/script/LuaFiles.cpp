// The file script functions. They work on resources through the resource locations, not
// on disk paths (FileExistsGlobal alone looks at a path). Each reads its arguments,
// empties the stack, pushes at most one result and never raises a Lua error; a name that
// no location holds makes a function do nothing.
#include <iterator>
#include <memory>

extern "C" {
#include <lua.h>
}

#include "Platform/PlatformFiles.h"
#include "stream/DataStream.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"

namespace {

// Paths at least this long are never found (the host's fixed path buffer).
constexpr size_t kMaxGlobalPath = 260;

// The one search of FileFindFirst and FileFindNext; two interleaved searches share it.
struct FindState {
    Set<String> mNames;
    Set<String>::const_iterator mNext;
    String mPattern;
};
std::unique_ptr<FindState> gpFind;

int PushNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int luaFileExists(lua_State* L) {
    lua_checkstack(L, 2);
    String name = ScriptArgToString(L, 1).GetFileName();
    lua_settop(L, 0);
    bool exists = IsResourceLocated(Symbol(name));
    // Enciphered scripts count as present under their plain name.
    if (!exists && name.GetExtension().IsEqualNoCase("lua")) exists = IsResourceLocated(Symbol(name.SetExtension("lenc")));
    lua_pushboolean(L, exists);
    return 1;
}

// The literal path (no wildcards): a file or a folder.
int luaFileExistsGlobal(lua_State* L) {
    lua_checkstack(L, 2);
    const String path = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    plat::FileStatus status;
    lua_pushboolean(L, !path.empty() && path.size() < kMaxGlobalPath && path.find('\0') == String::npos &&
                           plat::GetFileStatus(path.c_str(), &status));
    return 1;
}

int luaFileDelete(lua_State* L) {
    lua_checkstack(L, 2);
    const Symbol name(ScriptArgToString(L, 1));
    lua_settop(L, 0);
    if (Ptr<ResourceConcreteLocation> location = FindResourceLocation(name)) location->DeleteResource(name);
    return 0;
}

// Copies the bytes of a resource into a new one in the same location. A copy onto itself
// copies nothing: creating the destination would empty the source before it is read.
int luaFileCopy(lua_State* L) {
    lua_checkstack(L, 2);
    const Symbol source(ScriptArgToString(L, 1));
    const String dest = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    Ptr<ResourceConcreteLocation> location = FindResourceLocation(source);
    if (!location || Symbol(dest) == source) return 0;
    Ptr<DataStream> in = location->OpenResource(source, kResourceModeRead, 0);
    if (!in) return 0;
    if (Ptr<DataStream> out = location->CreateResource(dest, kResourceModeWrite)) in->CopyToStream(out, 0, 0, 0);
    return 0;
}

int PushText(lua_State* L, const String& text) {
    lua_settop(L, 0);
    ScriptPushString(L, text);
    return 1;
}

int luaFileGetFileName(lua_State* L) {
    lua_checkstack(L, 2);
    return PushText(L, ScriptArgToString(L, 1).GetFileName());
}

int luaFileSetExtention(lua_State* L) {
    lua_checkstack(L, 2);
    String name = ScriptArgToString(L, 1);
    const String extension = ScriptArgToString(L, 2);
    return PushText(L, name.SetExtension(extension.c_str()));
}

int luaFileStripExtention(lua_State* L) {
    lua_checkstack(L, 2);
    String name = ScriptArgToString(L, 1);
    return PushText(L, name.RemoveExtension());
}

// The next name of the search, or nil (the search then ends).
int PushNextFound(lua_State* L) {
    if (!gpFind || gpFind->mNext == gpFind->mNames.end()) {
        gpFind.reset();
        return PushNil(L);
    }
    return PushText(L, *gpFind->mNext++);
}

// The names of the folder location (a bare name is a folder path) matching the pattern,
// in ascending byte order: the first, or nil.
int luaFileFindFirst(lua_State* L) {
    lua_checkstack(L, 2);
    const String pattern = ScriptArgToString(L, 1);
    const String where = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    if (!gpFind) gpFind = std::make_unique<FindState>();
    gpFind->mNames.clear();
    const ResourceAddress address(where, kAddressFile);
    if (Ptr<ResourceConcreteLocation> location =
            address.IsEmpty() ? nullptr : ResourceConcreteLocation::FindByAddress(address))
        location->GetResourceNameStrings(gpFind->mNames, &pattern);
    gpFind->mNext = gpFind->mNames.begin();
    gpFind->mPattern = pattern;
    return PushNextFound(L);
}

// Another pattern than the search's ends it.
int luaFileFindNext(lua_State* L) {
    lua_checkstack(L, 2);
    const String pattern = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    if (gpFind && gpFind->mPattern != pattern) gpFind.reset();
    return PushNextFound(L);
}

// Only a folder location changes a file's write bit; archives and bundles refuse.
void SetAccess(lua_State* L, int32_t access) {
    lua_checkstack(L, 2);
    HandleBase handle = ScriptArgToHandleBase(L, 1);
    lua_settop(L, 0);
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (Ptr<ResourceConcreteLocation> location = record ? record->GetLocation() : nullptr)
        location->SetResourceAccess(record->GetObjectName(), access);
}

int luaFileMakeWriteable(lua_State* L) {
    SetAccess(L, kResourceModeRead | kResourceModeWrite);
    return 0;
}

int luaFileMakeReadOnly(lua_State* L) {
    SetAccess(L, kResourceModeRead);
    return 0;
}

// Functions of other editions: fixed answers.
int luaFalse(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int luaDoesNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int luaFileGetHomeDirectory(lua_State* L) { return PushText(L, String()); }

constexpr ScriptFunctionEntry kFileFunctions[] = {
    {"FileExists", &luaFileExists},
    {"FileExistsGlobal", &luaFileExistsGlobal},
    {"FileDelete", &luaFileDelete},
    {"FileCopy", &luaFileCopy},
    {"FileGetFileName", &luaFileGetFileName},
    {"FileSetExtention", &luaFileSetExtention},
    {"FileStripExtention", &luaFileStripExtention},
    {"FileFindFirst", &luaFileFindFirst},
    {"FileFindNext", &luaFileFindNext},
    {"FileMakeWriteable", &luaFileMakeWriteable},
    {"FileMakeReadOnly", &luaFileMakeReadOnly},
    {"FileIsLastErrorCorruptSaveFile", &luaFalse},
    {"FileClearLastErrorCorruptSaveFile", &luaDoesNothing},
    {"FileSetCWD", &luaDoesNothing},
    {"FileGetHomeDirectory", &luaFileGetHomeDirectory},
};

} // namespace

void AddFileScriptFunctions() {
    AddScriptFunctions(kFamilyFiles, kFileFunctions, std::size(kFileFunctions));
}
