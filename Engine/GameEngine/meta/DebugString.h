#pragma once
// A String kept for tools only: it is stored as the empty String, and its reader drops
// what it reads.
#include "core/String.h"
#include "meta/MetaClass.h"

class DebugString : public String {
public:
    using String::String;
    DebugString() = default;
    DebugString(const String& s) : String(s) {}

    GE_META_CLASS("DebugString", 0);
};
