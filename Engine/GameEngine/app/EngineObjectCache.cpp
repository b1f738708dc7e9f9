#include "app/EngineObjectCache.h"

#include "resource/ObjCacheMgr.h"

void EngineObjectCache::Create() {
    if (!ObjCacheMgr::GetInstance()) new ObjCacheMgr;
}

void EngineObjectCache::Destroy() { delete ObjCacheMgr::GetInstance(); }

bool EngineObjectCache::Exists() { return ObjCacheMgr::GetInstance() != nullptr; }

void EngineObjectCache::UpdateFrame() {
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->UpdateFrame();
}

void EngineObjectCache::PromoteLoadingCall() {
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->PromoteLoadingCall();
}

void EngineObjectCache::ClearAllKeepLoadedAndFlush() {
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) {
        cache->ClearAllKeepLoaded();
        cache->Flush();
    }
}
