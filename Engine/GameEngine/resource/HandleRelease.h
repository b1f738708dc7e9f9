#pragma once
// Letting go of a kept-loaded resource. Both take any handle (a Handle<T> through its
// base) and do nothing for an empty one. Main thread only.
//
// - ReleaseKeepLoaded: the record is no longer kept loaded and counts as the least
//   recently used, so the cache's budget pass unloads it first; the object stays loaded
//   until then and the handle keeps its record.
// - ReleaseAndRemoveHandle: as ReleaseKeepLoaded, then the handle is emptied and the
//   cache unloads the object and takes the record out (ObjCacheMgr::ReleaseHandle).
class HandleBase;

void ReleaseKeepLoaded(HandleBase& handle);
void ReleaseAndRemoveHandle(HandleBase& handle);
