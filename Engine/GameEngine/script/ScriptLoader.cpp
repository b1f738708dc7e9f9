#include "script/ScriptLoader.h"

#include <cerrno>
#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "Platform/PlatformFiles.h"
#include "Platform/ProcessEnd.h"
#include "core/Blowfish.h"
#include "core/EngineHeap.h"
#include "core/SharedRandom.h"
#include "core/ThreadScratch.h"
#include "meta/Meta.h"
#include "meta/MetaClassDescription.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStream.h"
#include "stream/ResourceAddress.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceDirectory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "script/ScriptEngineHost.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

namespace {

// The first byte of every precompiled chunk (LUA_SIGNATURE).
constexpr char kBinaryChunkMark = '\033';

String EncipheredName(const String& name) {
    String enc = name;
    enc.SetExtension("lenc");
    return enc;
}

Ptr<DataStream> OpenIn(const Ptr<ResourceConcreteLocation>& location, const String& name) {
    if (!location) return nullptr;
    return location->OpenResource(Symbol(name), 1, 0);
}

// Finds and opens the script: the ".lenc" form first, then the name as requested.
// decipher tells whether the opened stream holds the enciphered form.
Ptr<DataStream> OpenScript(const String& name, bool& decipher) {
    const String enc = EncipheredName(name);
    decipher = true;
    const ResourceAddress address(enc);
    if (address.GetKind() == kAddressLocator && !address.GetParent()) {
        Ptr<DataStream> stream = OpenIn(FindResourceLocation(Symbol(enc)), enc);
        if (stream) return stream;
        decipher = name == enc;
        return OpenIn(FindResourceLocation(Symbol(name)), name);
    }
    if (address.IsEmpty()) return nullptr;
    const ResourceAddress resolved = address.IsConcrete() ? address : address.Resolve();
    const ResourceAddress* folder = resolved.GetResolvedLocation();
    if (!folder || folder->IsEmpty()) return nullptr;
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindByAddress(*folder);
    Ptr<DataStream> stream = OpenIn(location, enc.GetFileName());
    if (stream) return stream;
    decipher = name == enc;
    return OpenIn(location, name.GetFileName());
}

bool gKeyReported = false;

// A buffer from the scratch stack when it has room, else from the engine heap.
struct ScriptBuffer {
    explicit ScriptBuffer(size_t size) {
        if (!ThreadScratch::IsLocked() && ThreadScratch::FreeBytes() >= size) {
            mMark = ThreadScratch::GetMark();
            mpData = static_cast<char*>(ThreadScratch::Alloc(size, 4));
            if (mpData) {
                mbScratch = true;
                ThreadScratch::Lock();
                return;
            }
        }
        mpData = static_cast<char*>(EngineHeap::Alloc(size, 4));
    }
    ~ScriptBuffer() {
        if (mbScratch) {
            ThreadScratch::Unlock();
            ThreadScratch::SetMark(mMark);
        } else {
            EngineHeap::Free(mpData);
        }
    }
    ScriptBuffer(const ScriptBuffer&) = delete;
    ScriptBuffer& operator=(const ScriptBuffer&) = delete;

    char* mpData = nullptr;
    size_t mMark = 0;
    bool mbScratch = false;
};

struct WholeBufferReader {
    const char* mpData;
    size_t mSize;
    bool mbDone = false;
};

const char* ReadWhole(lua_State*, void* context, size_t* size) {
    auto* r = static_cast<WholeBufferReader*>(context);
    if (r->mbDone) {
        *size = 0;
        return nullptr;
    }
    r->mbDone = true;
    *size = r->mSize;
    return r->mpData;
}

// Loads source text; a precompiled chunk is refused (it can break the interpreter).
int LoadSource(lua_State* L, const char* data, size_t size, const char* chunkName) {
    if (size > 0 && data[0] == kBinaryChunkMark) {
        ReportScriptError(String::Format("%s: precompiled chunks are refused", chunkName));
        lua_pushfstring(L, "%s: precompiled chunks are refused", chunkName);
        return LUA_ERRSYNTAX;
    }
    WholeBufferReader reader{data, size};
    return lua_load(L, &ReadWhole, &reader, chunkName);
}

// As Lua's own file loader does: a UTF-8 byte-order mark, then a first line starting with '#'
// ("#!/usr/bin/lua"), are skipped. The line's newline stays, so line numbers do not move.
uint32_t SkipFileHeader(const char* data, uint32_t size) {
    uint32_t at = 0;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) at = 3;
    if (at < size && data[at] == '#') {
        while (at < size && data[at] != '\n') ++at;
    }
    return at;
}

String ToText(lua_State* L, int index) {
    size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return s ? String(std::string_view(s, n)) : String();
}

// tostring of the value at index through the global tostring; "" when it gives no string.
String GlobalToString(lua_State* L, int index) {
    index = index > 0 ? index : lua_gettop(L) + index + 1;
    ScriptGetGlobal(L, "tostring");
    lua_pushvalue(L, index);
    String text;
    if (ScriptCall(L, 1, 1) == 0 && lua_type(L, -1) == LUA_TSTRING) text = ToText(L, -1);
    lua_pop(L, 1);
    return text;
}

// --- Globals of every state.

int ScriptPrint(lua_State* L) {
    const int n = lua_gettop(L);
    String line;
    for (int i = 1; i <= n; ++i) {
        ScriptObject* proxy = ScriptIsObjectProxy(L, i) ? ScriptProxyObject(L, i) : nullptr;
        if (proxy && proxy->GetKind() == ScriptObject::kKindSymbol) {
            line += "symbol: \"" + proxy->GetSymbol().DisplayText() + "\"";
        } else if (proxy) {
            line += "\"" + proxy->GetObjectName() + "\"";
        } else {
            line += GlobalToString(L, i);
        }
    }
    line += '\n';
    ReportScriptOutput(line);
    lua_settop(L, 0);
    return 0;
}

int ScriptErrorReport(lua_State* L) {
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (lua_type(L, i) == LUA_TSTRING) ReportScriptError(ToText(L, i));
    }
    lua_settop(L, 0);
    return 0;
}

// The scripts' error reports and returns, as _ALERT does, but says where, as Lua's error
// does: level 1 (the default) is the caller, 0 no position. Any value is described.
int ScriptError(lua_State* L) {
    lua_settop(L, 2);
    const int level = lua_isnumber(L, 2) ? int(lua_tointeger(L, 2)) : 1;
    String where;
    lua_Debug ar;
    if (level > 0 && lua_type(L, 1) == LUA_TSTRING && lua_getstack(L, level, &ar) && lua_getinfo(L, "Sl", &ar) &&
        ar.currentline > 0)
        where = String::Format("%s:%d: ", ar.short_src, ar.currentline);
    ReportScriptError(where + ScriptDescribeError(L, 1));
    lua_settop(L, 0);
    return 0;
}

// Lua's errors jump over C++ frames: no object with a destructor may live across lua_error or
// lua_call, so the name's text is gone before either.
int ScriptDoFile(lua_State* L) {
    int status = 0;
    {
        const String name = ToText(L, 1);
        lua_settop(L, 0);
        status = ScriptManager::LoadScriptFile(L, name);
    }
    if (status != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L);
}

int ScriptLoadFile(lua_State* L) {
    const String name = ToText(L, 1);
    lua_settop(L, 0);
    if (ScriptManager::LoadScriptFile(L, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// package.loaders[2]: a module "m" is the script "m.lua" (or "m.lenc"). Its texts are gone
// before a load error is raised.
int ScriptModuleLoader(lua_State* L) {
    bool failed = false;
    {
        const String module = ToText(L, 1);
        const String name = module + ".lua";
        const int status = ScriptManager::LoadScriptFile(L, name);
        if (status == 0) return 1;
        if (status == LUA_ERRFILE) {
            lua_pop(L, 1);
            lua_pushfstring(L, "\n\tno script '%s'", name.c_str());
            return 1;
        }
        lua_pushfstring(L, "error loading module '%s' from script '%s':\n\t%s", module.c_str(), name.c_str(),
                        lua_tostring(L, -1));
        failed = true;
    }
    return failed ? lua_error(L) : 0;
}

int ScriptLoadString(lua_State* L) {
    size_t n = 0;
    const char* text = luaL_checklstring(L, 1, &n);
    const char* chunkName = luaL_optstring(L, 2, text);
    if (LoadSource(L, text, n, chunkName) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// load(func [, chunkname]): gathers the pieces first so a precompiled chunk can be refused.
int ScriptLoad(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t n = 0;
    const char* text = lua_tolstring(L, -1, &n);
    if (LoadSource(L, text, n, chunkName) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// A bound of math.random: a whole number in the int range, else a Lua error as for a bad argument.
int32_t ScriptMathRandomBound(lua_State* L, int index) {
    int32_t value = 0;
    if (!ScriptNumberToInt(luaL_checknumber(L, index), value)) luaL_argerror(L, index, "number out of range");
    return value;
}

// math.random as the stock library computes it, drawing from the shared source; the
// interval's width is taken in doubles, as the full int range would overflow an int.
int ScriptMathRandom(lua_State* L) {
    const lua_Number r = lua_Number(SharedRandom::Draw() % 0x7FFF) / lua_Number(0x7FFF);
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, r);
        break;
    case 1: {
        const int32_t u = ScriptMathRandomBound(L, 1);
        luaL_argcheck(L, 1 <= u, 1, "interval is empty");
        lua_pushnumber(L, std::floor(r * u) + 1);
        break;
    }
    case 2: {
        const int32_t l = ScriptMathRandomBound(L, 1), u = ScriptMathRandomBound(L, 2);
        luaL_argcheck(L, l <= u, 2, "interval is empty");
        lua_pushnumber(L, std::floor(r * (lua_Number(u) - l + 1)) + l);
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int ScriptMathRandomSeed(lua_State* L) {
    const double seed = luaL_checknumber(L, 1);
    // Out of range or NaN would be undefined behaviour to convert: such a seed is 0.
    SharedRandom::Seed(seed > -9.2e18 && seed < 9.2e18 ? uint32_t(int64_t(seed)) : 0u);
    return 0;
}

// os.exit ends the engine through its normal quit, so shutdown still saves.
int ScriptOsExit(lua_State* L) {
    const int code = lua_isnumber(L, 1) ? int(ScriptArgToInt(L, 1)) : 0;
    lua_settop(L, 0);
    GetScriptEngineHost().RequestQuit(code);
    return 0;
}

void SetField(lua_State* L, const char* table, const char* name, lua_CFunction function) {
    lua_getfield(L, LUA_GLOBALSINDEX, table);
    if (lua_istable(L, -1)) {
        if (function) lua_pushcfunction(L, function);
        else lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// Files from scripts: the game's folders read, the user's folder read and written, nothing
// else (a ".." or a link counts where it leads). Raises naming the function and the path.
void ScriptFileCheckPath(lua_State* L, int index, const char* function, bool forWriting) {
    const char* path = luaL_checkstring(L, index);
    if (ResourceDirectory::IsInTrustedFolder(String(path), forWriting)) return;
    if (forWriting && ResourceDirectory::IsInTrustedFolder(String(path), false))
        luaL_error(L, "%s: %s: only the user's folder can be written", function, path);
    luaL_error(L, "%s: %s: outside the game's and the user's folders", function, path);
}

// Only regular files are opened: a FIFO would hang the frame until a writer came, a device
// or a socket holds no file's bytes. Raises naming the function and the path.
void ScriptFileCheckRegular(lua_State* L, int index, const char* function) {
    const char* path = luaL_checkstring(L, index);
    plat::FileStatus status;
    if (plat::GetFileStatus(path, &status) && status.mSpecial)
        luaL_error(L, "%s: %s: not a regular file", function, path);
}

// Calls the library's own function (upvalue 1) with the arguments as they came.
int ScriptFileCallLibrary(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int ScriptFileOpen(lua_State* L) {
    const char* mode = luaL_optstring(L, 2, "r");
    ScriptFileCheckPath(L, 1, "io.open", std::strpbrk(mode, "wa+") != nullptr);
    ScriptFileCheckRegular(L, 1, "io.open");
    return ScriptFileCallLibrary(L);
}

int ScriptFileLines(lua_State* L) {
    if (!lua_isnoneornil(L, 1)) {
        ScriptFileCheckPath(L, 1, "io.lines", false);
        ScriptFileCheckRegular(L, 1, "io.lines");
    }
    return ScriptFileCallLibrary(L);
}

// io.input and io.output take a file name as well as a handle.
int ScriptFileInput(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        ScriptFileCheckPath(L, 1, "io.input", false);
        ScriptFileCheckRegular(L, 1, "io.input");
    }
    return ScriptFileCallLibrary(L);
}

int ScriptFileOutput(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        ScriptFileCheckPath(L, 1, "io.output", true);
        ScriptFileCheckRegular(L, 1, "io.output");
    }
    return ScriptFileCallLibrary(L);
}

int ScriptFileRemove(lua_State* L) {
    ScriptFileCheckPath(L, 1, "os.remove", true);
    return ScriptFileCallLibrary(L);
}

int ScriptFileRename(lua_State* L) {
    ScriptFileCheckPath(L, 1, "os.rename", true);
    ScriptFileCheckPath(L, 2, "os.rename", true);
    return ScriptFileCallLibrary(L);
}

// A fresh empty file in the user's folder (never the system's temporary folder, which
// scripts cannot reach).
int ScriptFileTmpName(lua_State* L) {
    char name[4096];
    size_t size = 0;
    {
        // Copied out, so no object with a destructor lives when Lua raises below.
        const String folder = ResourceDirectory::GetWritableTrustedFolder();
        const std::string made = folder.empty() ? std::string() : plat::MakeUniqueFile(folder.c_str(), "tmp_");
        if (made.size() < sizeof(name)) {
            std::memcpy(name, made.data(), made.size());
            size = made.size();
        }
    }
    if (size == 0) luaL_error(L, "os.tmpname: no temporary file in the user's folder");
    lua_pushlstring(L, name, size);
    return 1;
}

// Replaces table.name with function, keeping the library's own as its upvalue; a missing
// library function stays missing.
void ScriptFileWrap(lua_State* L, const char* table, const char* name, lua_CFunction function) {
    lua_getfield(L, LUA_GLOBALSINDEX, table);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        if (lua_isfunction(L, -1)) {
            lua_pushcclosure(L, function, 1);
            lua_setfield(L, -2, name);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

// The debug library reaches the registry, every metatable and the count hook that stops a
// script that never returns: scripts keep only traceback, under both of its names.
void KeepOnlyDebugTraceback(lua_State* L) {
    lua_createtable(L, 0, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "traceback");
        lua_setfield(L, -3, "traceback");
    }
    lua_pop(L, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaded");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, -3);
            lua_setfield(L, -2, "debug");
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "debug");
}

} // namespace

void InstallScriptGlobals(lua_State* L) {
    gKeyReported = false;
    lua_pushcfunction(L, &ScriptErrorReport);
    lua_setfield(L, LUA_GLOBALSINDEX, "_ALERT");
    lua_pushcfunction(L, &ScriptError);
    lua_setfield(L, LUA_GLOBALSINDEX, "error");
    lua_pushcfunction(L, &ScriptPrint);
    lua_setfield(L, LUA_GLOBALSINDEX, "print");
    lua_pushcfunction(L, &ScriptDoFile);
    lua_setfield(L, LUA_GLOBALSINDEX, "dofile");
    lua_pushcfunction(L, &ScriptLoadFile);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadfile");
    lua_pushcfunction(L, &ScriptLoadString);
    lua_setfield(L, LUA_GLOBALSINDEX, "loadstring");
    lua_pushcfunction(L, &ScriptLoad);
    lua_setfield(L, LUA_GLOBALSINDEX, "load");
    lua_pushcfunction(L, &ScriptXpcall);
    lua_setfield(L, LUA_GLOBALSINDEX, "xpcall");

    // Modules load only as scripts through the engine's loader; nothing native.
    lua_getfield(L, LUA_GLOBALSINDEX, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, &ScriptModuleLoader);
            lua_rawseti(L, -2, 2);
            lua_pushnil(L);
            lua_rawseti(L, -2, 4);
            lua_pushnil(L);
            lua_rawseti(L, -2, 3);
        }
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, -2, "loadlib");
    }
    lua_pop(L, 1);

    SetField(L, "math", "random", &ScriptMathRandom);
    SetField(L, "math", "randomseed", &ScriptMathRandomSeed);
    SetField(L, "os", "execute", nullptr);
    SetField(L, "io", "popen", nullptr);
    SetField(L, "os", "exit", &ScriptOsExit);
    ScriptFileWrap(L, "io", "open", &ScriptFileOpen);
    ScriptFileWrap(L, "io", "lines", &ScriptFileLines);
    ScriptFileWrap(L, "io", "input", &ScriptFileInput);
    ScriptFileWrap(L, "io", "output", &ScriptFileOutput);
    ScriptFileWrap(L, "os", "remove", &ScriptFileRemove);
    ScriptFileWrap(L, "os", "rename", &ScriptFileRename);
    SetField(L, "os", "tmpname", &ScriptFileTmpName);
    KeepOnlyDebugTraceback(L);
    // File handles carry a finalizer too: their metatable stays out of scripts' reach.
    if (ScriptPushMetaTable(L, LUA_FILEHANDLE)) {
        ProtectScriptMetaTable(L);
        lua_pop(L, 1);
    }
    // A proxy's finalizer is a script function the engine would run while collecting.
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "newproxy");
}

int ScriptPanic(lua_State* L) {
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    ReportScriptFailure(String::Format("unprotected script error: %s", message));
    // Returning lets Lua call exit() in the middle of a frame, which runs the static
    // destructors of engine state that is still in use.
    plat::EndProcessNow(1);
}

bool ScriptEncipheredFileExists(const String& name) {
    return FindResourceLocation(Symbol(EncipheredName(name))) != nullptr;
}

bool ScriptFileExists(const String& name) {
    return ScriptEncipheredFileExists(name) || FindResourceLocation(Symbol(name)) != nullptr;
}

int ScriptCompileFileText(lua_State* L, const char* data, uint32_t size, const char* chunkName) {
    const uint32_t start = SkipFileHeader(data, size);
    return LoadSource(L, data + start, size - start, chunkName);
}

int ScriptManager::LoadScriptFile(lua_State* L, const String& name) {
    if (!L) return LUA_ERRFILE;
    const int atSign = lua_gettop(L) + 1;
    lua_pushfstring(L, "@%s", name.c_str());
    bool decipher = true;
    errno = 0; // a script found nowhere reads as missing, not as an older call's error
    Ptr<DataStream> stream = OpenScript(name, decipher);
    const char* failure = nullptr;
    if (stream && decipher && !Blowfish::HasKey()) {
        if (!gKeyReported) {
            gKeyReported = true;
            ReportScriptOutput("Enciphered scripts cannot be read: no cipher key");
        }
        stream = nullptr;
        failure = "no cipher key";
    }
    if (!stream) {
        if (!failure) failure = std::strerror(errno != 0 ? errno : ENOENT);
        lua_pushfstring(L, "cannot read %s: %s", name.c_str(), failure);
        lua_remove(L, atSign);
        return LUA_ERRFILE;
    }

    // A long script load keeps the loading display and pending completions going.
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->NotifyLoadActivity(false);
    if (AsyncStreamManager* streams = AsyncStreamManager::GetInstance()) streams->Poll();
    const uint32_t size = uint32_t(stream->GetSize());
    ScriptBuffer buffer(size_t(size) + 1);
    if (!buffer.mpData || !stream->ReadExact(0, buffer.mpData, size)) {
        stream = nullptr;
        lua_pushfstring(L, "cannot read %s: %s", name.c_str(), buffer.mpData ? "read failed" : "out of memory");
        lua_remove(L, atSign);
        return LUA_ERRFILE;
    }
    stream = nullptr;
    if (decipher) Blowfish::DecryptBuffer(buffer.mpData, size - size % Blowfish::kBlockSize);
    buffer.mpData[size] = 0;
    const int status = ScriptCompileFileText(L, buffer.mpData, size, name.c_str());
    lua_remove(L, atSign);
    return status;
}

bool ScriptManager::RunScript(const String& name) {
    lua_State* L = GetState();
    if (!L) return false;
    // A nested run (from inside a thread) must leave the caller's stack as it was.
    const int top = lua_gettop(L);
    const RunningScriptMark running(name);
    bool loaded = LoadScriptFile(L, name) == 0;
    bool ran = false;
    String failure;
    if (loaded) {
        ran = ScriptCall(L, 0, LUA_MULTRET) == 0;
        if (!ran) {
            failure = ToText(L, -1);
            ReportScriptFailure(failure);
        }
    } else {
        failure = ToText(L, -1);
    }
    lua_settop(L, top);

    ScriptGetGlobal(L, "OnSetupAgent");
    AppendAgentSetupCallbackRef(luaL_ref(L, LUA_GLOBALSINDEX));
    ScriptGetGlobal(L, "qmSetErrorOnGlobalCreation");
    if (ScriptCall(L, 0, 0) != 0) lua_pop(L, 1);

    if (loaded && ran) {
        SetCurrentScriptName(name);
        return true;
    }
    // A run-time error was reported with its message already: the summary does not repeat it.
    if (loaded) ReportScriptOutput(String::Format("script %s failed", name.c_str()));
    else ReportScriptOutput(String::Format("script %s failed: %s", name.c_str(), failure.c_str()), true);
    return false;
}

DCArray<String> ScriptExecuteString(const String& text) {
    DCArray<String> results;
    lua_State* L = ScriptManager::GetCurrentCoroutine();
    if (!L) L = ScriptManager::GetState();
    if (!L) return results;
    const int m = lua_gettop(L);
    lua_checkstack(L, 4);
    ScriptGetGlobal(L, "loadstring");
    ScriptPushString(L, text);
    if (ScriptCall(L, 1, 1) != 0 || !lua_isfunction(L, -1)) {
        ReportScriptOutput(String::Format("cannot compile: %s", text.c_str()));
        lua_settop(L, m);
        results.PushBack(String("FAILED"));
        return results;
    }
    Ptr<ScriptObject> thread = ScriptThreadStart(L, m + 1);
    const int top = lua_gettop(L);
    for (int i = m + 1; i <= top; ++i) results.PushBack(GlobalToString(L, i));
    if (thread && (top > m || !ScriptManager::AreThreadsEnabled())) thread->SetThreadState(ThreadData::kDead);
    lua_settop(L, m);
    return results;
}

Ptr<ScriptObject> ScriptStartStringThread(const String& text) {
    lua_State* L = ScriptManager::GetState();
    if (!L) return nullptr;
    const int m = lua_gettop(L);
    ScriptGetGlobal(L, "loadstring");
    ScriptPushString(L, text);
    Ptr<ScriptObject> thread;
    if (ScriptCall(L, 1, 1) == 0 && lua_isfunction(L, -1)) thread = ScriptThreadStart(L, m + 1);
    lua_settop(L, m);
    return thread;
}

int ScriptGetFunctionRef(const String& name) {
    lua_State* L = ScriptManager::GetState();
    if (!L || name.empty()) return 0;
    ScriptGetGlobal(L, name.c_str());
    if (!lua_isfunction(L, -1)) ReportScriptOutput(String::Format("%s is not a script function", name.c_str()));
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    return luaL_ref(L, LUA_GLOBALSINDEX);
}

bool ScriptGetGlobalFunction(lua_State* L, const String& name, int& index) {
    if (!L) return false;
    lua_checkstack(L, 2);
    ScriptGetGlobal(L, name.c_str());
    if (lua_isfunction(L, -1)) {
        index = lua_gettop(L);
        return true;
    }
    lua_pop(L, 1);
    ReportScriptError(String::Format("%s is not a script function", name.c_str()));
    return false;
}

int ScriptProtectedCall(lua_State* L, int funcIndex) {
    return ScriptCall(L, lua_gettop(L) - funcIndex, LUA_MULTRET);
}

void ScriptCallAsThread(lua_State* L, int funcIndex) {
    if (!L) return;
    if (ScriptManager::AreThreadsEnabled()) ScriptThreadStart(L, funcIndex);
    else ScriptCallReported(L, lua_gettop(L) - funcIndex, LUA_MULTRET);
    lua_settop(L, funcIndex - 1);
}

void ScriptCallFunction(const String& name) {
    lua_State* L = ScriptManager::GetState();
    int index = 0;
    if (ScriptGetGlobalFunction(L, name, index)) ScriptCallAsThread(L, index);
}

void ScriptCallFunctionNoThread(const String& name) {
    lua_State* L = ScriptManager::GetState();
    int index = 0;
    if (!ScriptGetGlobalFunction(L, name, index)) return;
    ScriptCallReported(L, 0, LUA_MULTRET);
    lua_settop(L, index - 1);
}

void ScriptCallWithObjects(const String& name, const Ptr<ScriptObject>& a, const Ptr<ScriptObject>& b) {
    lua_State* L = ScriptManager::GetState();
    int index = 0;
    if (!ScriptGetGlobalFunction(L, name, index)) return;
    if (a) a->Push(L, false);
    if (b) b->Push(L, false);
    ScriptCallAsThread(L, index);
}

namespace {
void CallRefWithStrings(int ref, const String* s1, const String* s2, bool asThread) {
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    lua_checkstack(L, 3);
    const int index = lua_gettop(L) + 1;
    lua_rawgeti(L, LUA_GLOBALSINDEX, ref);
    if (s1) lua_pushlstring(L, s1->data(), s1->size());
    if (s2) lua_pushlstring(L, s2->data(), s2->size());
    if (asThread) {
        ScriptCallAsThread(L, index);
    } else {
        ScriptCallReported(L, lua_gettop(L) - index, LUA_MULTRET);
        lua_settop(L, index - 1);
    }
}
} // namespace

void ScriptCallFunctionRefWithString(int ref, const String& s) { CallRefWithStrings(ref, &s, nullptr, true); }
void ScriptCallFunctionRefWithStrings(int ref, const String& s1, const String& s2) {
    CallRefWithStrings(ref, &s1, &s2, true);
}
void ScriptCallFunctionRefWithStringNoThread(int ref, const String& s) { CallRefWithStrings(ref, &s, nullptr, false); }
