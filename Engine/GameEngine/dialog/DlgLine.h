#pragma once
// The lines an Exchange node speaks: each line has its own id and names its language
// resource; the collection hands out the ids and holds the lines by key.
#include <cstdint>

#include "core/UID.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "text/LanguageResProxy.h"

class DlgLine : public UID::Owner {
public:
    DlgLine() = default;
    virtual ~DlgLine() = default;
    DlgLine(const DlgLine&) = default;
    DlgLine& operator=(const DlgLine&) = default;

    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return this; }

    LanguageResProxy mLangResProxy;

    GE_META_CLASS("DlgLine", 0);
};

class DlgLineCollection : public UID::Generator {
public:
    DlgLineCollection() = default;
    virtual ~DlgLineCollection() = default;
    DlgLineCollection(const DlgLineCollection&) = default;
    DlgLineCollection& operator=(const DlgLineCollection&) = default;

    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return this; }

    // The line stored under exactly key, or null. Valid until the line is removed or the
    // collection is cleared or destroyed.
    DlgLine* GetLine(int32_t key);
    // Removes every line; the next id handed out is 1.
    void ClearLines();

    // Member by member; reading then keeps the counter above every key and line id read, so
    // a line added later never takes an id in use.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    Map<int32_t, DlgLine> mLines;

    GE_META_CLASS("DlgLineCollection", 0);
};
