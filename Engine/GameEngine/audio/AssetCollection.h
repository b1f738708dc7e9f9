#pragma once
// AssetCollection ("acol"): include masks, exclude masks and a pre-filter naming which
// assets belong somewhere (a sound bus). The run time only stores, copies and compares
// them; nothing matches them against names.
//
// Description "AssetCollection", extension "acol", members in stored order mIncludeMasks,
// mExcludeMasks, mPreFilter (each in a block); mPreFilter is not compared. The change
// callbacks are neither stored nor compared, and a copy starts without any, so no callback
// is ever owned (and deleted) twice. Main thread only.
#include "core/CallbackList.h"
#include "core/String.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"

class AssetCollection {
public:
    DCArray<String> mIncludeMasks;
    DCArray<String> mExcludeMasks;
    String mPreFilter;

    AssetCollection() = default;
    AssetCollection(const AssetCollection& other);
    // Copies the stored members; this collection keeps its own callbacks.
    AssetCollection& operator=(const AssetCollection& other);
    ~AssetCollection() = default;

    // Called with nothing when told of a change; owned by the collection.
    CallbackList& GetChangeCallbacks() { return mChangeCallbacks; }

    GE_META_CLASS("AssetCollection", 0);
    static constexpr const char* kMetaExtension = "acol";

private:
    CallbackList mChangeCallbacks;
};
