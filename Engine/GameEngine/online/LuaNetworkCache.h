#pragma once
// The network document cache's script functions; they join the Http family's list.
struct lua_State;

int luaDownloadDocumentsFromServer(lua_State* L);
int luaDownloadDocumentRetrieve(lua_State* L);
int luaSerializeDownloadedObject(lua_State* L);
int luaSaveDownloadedDocumentAsPropertySet(lua_State* L);
int luaUploadCachedObjectToServer(lua_State* L);
int luaUploadPendingObjectsToServer(lua_State* L);
