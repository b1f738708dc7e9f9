#pragma once
// Loading, saving, copying and deleting a resource are meta operations of its class
// (25 Load, 68 SaveToLocation, 70 CopyResource, 71 DeleteResource). A class that installs
// its own function is called with it; every other class gets the default body here.
// Every body answers 1 done, 0 failed, 2 not applicable, and never throws; what a
// request holds is released by its destructor on every path. Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "stream/AsyncStreamParams.h"
#include "stream/DataStream.h"
#include "resource/ResourceConcreteLocation.h"

class HandleObjectInfo;
class MetaClassDescription;
class MetaStream;

// Argument of operation 25. The caller sets the kind, the name and usually the known
// location.
struct ResourceRequest {
    enum Kind : int32_t { eRequestLocate = 0, eRequestExists = 1, eRequestLoad = 2, eRequestOpen = 3 };

    int32_t mKind = eRequestLocate;
    Symbol mName;
    Ptr<ResourceConcreteLocation> mpLocation; // in: known or null; out: the one used
    Ptr<DataStream> mpStream;                 // out (open)
    void* mpObject = nullptr;                 // out (load): the new object, the caller's
    uint64_t mBytesRead = 0;                  // out (load)
    bool mbResult = false;                    // out (exists, open)
};

// Argument of operation 68. Sections over 32,768 bytes may be stored compressed when
// mbCompress is set.
struct ResourceSaveRequest {
    Symbol mName;
    Ptr<ResourceConcreteLocation> mpLocation;
    bool mbCompress = false;
    // SaveObjectAsync into a folder: the rename over the old file is not pushed to the disk
    // (no folder flush); a crash may keep the old file whole until the folder is next
    // flushed. For many small files written together, one of which flushes the folder.
    bool mbFolderSyncLater = false;
};

// Argument of operation 70. mpObject receives the copied object, the caller's.
struct ResourceCopyRequest {
    HandleObjectInfo* mpSourceInfo = nullptr;
    void* mpObject = nullptr;
    Symbol mName;
    String mDestName;
    Ptr<ResourceConcreteLocation> mpSourceLocation;
    Ptr<ResourceConcreteLocation> mpDestLocation;
};

// Argument of operation 71.
struct ResourceDeleteRequest {
    HandleObjectInfo* mpInfo = nullptr;
    Symbol mName;
    Ptr<ResourceConcreteLocation> mpLocation;
};

// Runs operation id (25, 68, 70 or 71) on obj: the class's own body, else the default
// here; any other id as Meta::PerformOperation. 0 without a class.
int PerformResourceOperation(void* obj, MetaClassDescription* desc, int id, void* arg);

// Default of 25. Without a location the name is searched for through the logical
// locations. Locate: 1 when a location is known. Exists: 1, mbResult the answer. Open:
// 1 with mpStream set, else 0. Load: 1 when the object read completely (a failure is
// reported on the console channel "ResourceLocation"; an object made stays in mpObject
// for the caller); 0 when the stream is no meta stream, mpObject null then.
int RunResourceRequest(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
// Default of 68: 1 when the location makes the name writable, opens it and the object
// serialises completely.
int SaveToLocationDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
// Default of 70: reads the source into a new object (mpObject), names it mDestName and
// writes it to the destination location. 1 when the source read, or the destination
// was written; a copy whose destination cannot be written still exists in the cache.
int CopyResourceDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
// Default of 71: 1 when there is a location and it deletes the name.
int DeleteResourceDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);

// Serialises obj into memory and queues an asynchronous copy of the bytes into the
// resource request.mName of request.mpLocation (class -1). Cancels the request *slot
// holds first; the new handle goes into *slot and callback runs with obj as its data.
// False without location or slot, when the resource cannot be made writable or opened,
// or serialisation fails. In a folder an existing file is replaced whole: the bytes go to
// its sibling (ResourceSiblingFile), renamed over it at the completion (main thread) only
// when the copy finished complete; a failed or cancelled save keeps the old file, and the
// callback then sees a status other than done. Elsewhere the resource is written in place.
// The sibling's bytes reach the disk on the transfer's thread; the main thread renames and,
// unless mbFolderSyncLater, flushes the folder.
bool SaveObjectAsync(void* obj, MetaClassDescription* desc, const ResourceSaveRequest& request,
                     AsyncStreamHandle* slot, AsyncStreamCallbackFunction callback);

// Opens meta for reading the whole of stream; false when the stream is null or holds no
// meta stream.
bool OpenMetaStreamForRead(MetaStream& meta, const Ptr<DataStream>& stream);
// Reads a new object of desc from stream (operation 20). The object, or null when the
// stream holds no meta stream or the class cannot make objects. *result: the
// serialisation's code (2 when nothing was read); *bytesRead: bytes consumed; *why (when
// given): what went wrong, for the report ("cut short", "not a meta stream", ...).
void* ReadObjectFromStream(MetaClassDescription* desc, const Ptr<DataStream>& stream, int* result,
                           uint64_t* bytesRead, String* why = nullptr);
// Reports on the "ResourceLocation" channel that name failed to load and why.
void ReportFailedLoad(Symbol name, const String& why, ResourceConcreteLocation* location = nullptr);
// Bytes of the stored meta stream that begins at bytes (count present), from its header:
// 0 when the header is not a meta stream header or is cut before its sizes.
uint64_t MetaStreamStoredSize(const uint8_t* bytes, uint64_t count);
// True when count bytes are too few to tell the stored size but may be the start of a meta
// stream (fewer than 4, or a meta stream tag and less than its header).
bool MetaStreamHeaderIsCut(const uint8_t* bytes, uint64_t count);
