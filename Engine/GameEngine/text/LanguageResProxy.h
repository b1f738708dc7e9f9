#pragma once
// LanguageResProxy: a reference to a language record by its id (dialog lines, text nodes,
// the "Choice Display Text" property). Each read resolves the id through
// LanguageDB::FindLanguageResByID (no out-pointer, alias followed), so it always answers
// for the databases as they are now. Copied and stored as a value (member mID).
//
// Description "LanguageResProxy": member mID (unsigned long); operations ObjectCrc (of
// the id) and ToString (the record's text). A script receives a proxy value as its text.
#include <cstdint>

#include "core/String.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"

class LanguageRes;
struct LanguageResLocal;

class LanguageResProxy {
public:
    LanguageResProxy() = default;
    explicit LanguageResProxy(uint32_t id) : mID(id) {}

    // The record, after the alias step; null when no database holds it.
    LanguageRes* GetLanguageRes() const;
    bool HasLanguageRes() const { return GetLanguageRes() != nullptr; }
    uint32_t GetID() const { return mID; }

    // The record's text and prefix in the current game language; empty without a record
    // or without text in that language.
    String GetText() const;
    String GetPrefix() const;
    // Both at once; false without a record.
    bool GetTextAndPrefix(String& text, String& prefix) const;
    // The record's flags word; 0 without a record.
    uint32_t GetFlags() const;

    uint32_t mID = 0;

    GE_META_CLASS("LanguageResProxy", 0);
};
