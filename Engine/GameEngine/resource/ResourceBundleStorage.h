#pragma once
// Writing, copying and deleting bundle files: the bundle's meta operations 68
// (SaveToLocation), 70 (CopyResource) and 71 (DeleteResource), and the asynchronous copies
// and reads they queue on the stream lanes (completions on the main thread, at the poll or
// inside a wait or cancel).
//
// A save serialises the bundle into an in-memory image on the main thread, re-binds the
// bundle to that image and copies it to the file on a stream lane. In a folder the image
// goes to a sibling file ("<name>.new") that replaces the bundle file only once the copy is
// complete; a failed, cancelled or given-up copy leaves the old file byte for byte. A
// failing copy or read is queued again at most kMaxTransferRetries times (after the
// storage-access hook), then given up. ResourceBundle::GetRequestsInFlight counts the
// requests in flight. See docs/resource-bundles.md.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "stream/AsyncStreamParams.h"
#include "resource/ResourceConcreteLocation.h"

class MetaClassDescription;
struct MetaMemberDescription;
class ResourceBundle;

namespace BundleStorage {

// Times a failing save copy or copy read is queued again before it is given up.
constexpr int32_t kMaxTransferRetries = 3;

// Called before a failed transfer is queued again (the platform's BeginStorageAccess).
// Null restores the default, which does nothing. Main thread.
using StorageAccessHook = void (*)();
void SetStorageAccessHook(StorageAccessHook hook);

// Operation 68 on a bundle (arg: ResourceSaveRequest). 1 when the copy of the new image
// was queued. 0 without a target location, when the bundle does not serialise (an
// entry's old bytes cannot be read: tables and data section unchanged), when the target
// cannot be opened for writing (the bundle then reads from the new image), or when the
// copy cannot be queued. A pending request of the bundle is cancelled first.
int SaveToLocation(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
// Operation 70 (arg: ResourceCopyRequest). 1 when the copy was started: mpObject receives
// the new bundle, which reads the source's data once and then saves itself under its name
// in the location of the record it is attached to. 0 when the source does not load, the
// target cannot be created, or the read cannot be queued. An existing target file is left
// as it is until the copy's save replaces it.
int CopyResource(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
// Operation 71 (arg: ResourceDeleteRequest). Unloads what the bundle's location served,
// cancels the loaded bundle's pending request, then 1 when the location deleted the file.
int DeleteResource(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);

} // namespace BundleStorage

// A save copy or copy read in flight, owned by the bundle that queued it.
struct BundleTransfer {
    enum Kind : int32_t { eSaveCopy = 0, eCopyRead = 1 };

    Kind mKind = eSaveCopy;
    ResourceBundle* mpBundle = nullptr;
    AsyncStreamParams mParams;  // queued again as it is after a failure
    int32_t mRetries = 0;
    uint64_t mExpectedBytes = 0;
    // Save copy: where it goes. In a folder the image is copied into mSibling, which
    // replaces the file mFileName once complete; both are empty for a copy in place.
    Ptr<ResourceConcreteLocation> mpLocation;
    Symbol mName;
    String mFileName;
    String mSibling;
};
