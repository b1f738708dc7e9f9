#pragma once
// Property files read and written whole in one concrete location: the preferences, the
// project defaults and the module property files all go through here. Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"

class DataStream;
class PropertySet;
class ResourceConcreteLocation;

namespace PropertyResourceFile {

// A property file larger than this is refused rather than read into memory.
inline constexpr uint64_t kMaxBytes = 64u << 20;

// The stored form of set, named name, in a memory stream; null when it cannot be written.
Ptr<DataStream> StoredForm(PropertySet& set, const String& name);
// Reads name of location into set; false when it cannot be opened or read.
bool Read(const Ptr<ResourceConcreteLocation>& location, const Symbol& name, PropertySet& set);

} // namespace PropertyResourceFile

// Creates name in location from defaults, or adds to the stored set the keys it lacks and
// retypes keys of another type; writes only when something changed. False when the file
// could not be read or written.
bool MergeDefaultsIntoPropertyResource(const Ptr<ResourceConcreteLocation>& location, const String& name,
                                       PropertySet& defaults);
