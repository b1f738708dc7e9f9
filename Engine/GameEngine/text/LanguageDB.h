#pragma once
// LanguageDB: the localised line records (LanguageRes) of one database of one project,
// keyed by record id, with its localisation registry and the further id spaces it answers
// for. Every dialog graph embeds one; standalone ones are "landb" resources named
// <base>_<language>.landb. Every database that exists is on one global list (new ones
// join at the tail) which the cross-database searches walk in order. Main thread only.
//
// Record ids: bits 31-21 project, 20-12 database, 11-0 local id (1 to 4095; 0 is no
// record). MakeLanguageResID does not mask its inputs: a database of 512 or more, or a
// local id of 4096 or more, runs into the field above.
//
// Stored member by member ("landb"; byte layout in docs/language-databases.md). The list
// links and the current selector are not stored; a loaded database keeps the tail place
// its construction gave it.
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/UID.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "meta/UIDMeta.h"
#include "text/LanguageRes.h"
#include "text/LocalizationRegistry.h"
#include "text/LocalizeInfo.h"

constexpr uint32_t kLanguageResLocalIdMin = 1;
constexpr uint32_t kLanguageResLocalIdMax = 0xFFF;

// ((project << 9 | database) << 12) | local, on 32 bits, inputs not masked.
constexpr uint32_t MakeLanguageResID(uint32_t project, uint32_t database, uint32_t local) {
    return (((project << 9) | database) << 12) | local;
}

struct LanguageResIDParts {
    uint32_t mProject = 0;
    uint32_t mDatabase = 0;
    uint32_t mLocal = 0;
};

constexpr LanguageResIDParts SplitLanguageResID(uint32_t id) {
    return {id >> 21, (id >> 12) & 0x1FFu, id & 0xFFFu};
}

// A further (project, database) id space a database holds records of: local ids 1 to
// 4095 of that pair. New and constructed pairs are (0, -1).
struct ProjectDatabaseIDPair {
    uint32_t mProjectID = 0;
    int32_t mDBID = -1;

    GE_META_CLASS("ProjectDatabaseIDPair", 0);
};

class LanguageDB : public UID::Owner, public UID::Generator, public ListNode<LanguageDB, 0> {
public:
    // mFlags: the cross-database searches pass an excluded database over.
    static constexpr uint32_t kFlagExcluded = 1;

    using ResourceMap = Map<MetaULong, LanguageRes>;
    using List = IntrusiveList<LanguageDB, 0>;

    // Database id -1, next local id 1, mProjectID the current project id (ProjectSetID);
    // joins the list's tail.
    LanguageDB();
    // Copies ids, records (deep; each copy shares its original's held cache record),
    // registry, selector, project, flags and ranges; joins the list's tail like a new
    // database.
    LanguageDB(const LanguageDB& other);
    LanguageDB& operator=(const LanguageDB&) = delete;
    // Leaves the list (when still on it); its records give back the cache records that
    // hold them as "lang" resources.
    ~LanguageDB();

    // The global list, in search order.
    static List& GetList();
    // Takes db off the list without destroying it (a dialog graph that uses per-language
    // files instead); nothing for a database that is not on it.
    static void RemoveFromList(LanguageDB* db);
    bool IsOnList() const;
    // Moves a database on the list to its head.
    static void MoveToHead(LanguageDB* db);

    LanguageRes* FindResByID(uint32_t id);
    // The first record in ascending id order named name; null when none.
    LanguageRes* FindResByName(const Symbol& name);
    // True for id 0; else whether id lies in the range of any pair of mExpandedIDRanges.
    bool IsIDInExpandedRanges(uint32_t id) const;
    // Refreshes the selector to the current game language and answers it.
    LocalizeInfo& GetCurrentLocalizeInfo();
    bool IsExcluded() const { return mFlags.Test(kFlagExcluded); }

    // Removes every record (each gives back the cache record holding it, so a handle to
    // its name searches again), empties the registry and restarts local ids at 1.
    void Clear();

    // ---- searches over every listed database (LanguageSearch.cpp; docs/language-databases.md)
    // The record of id: through the lookup map's dialog first, then the first eligible
    // database matching the id's fields, then the first whose expanded ranges hold it, then
    // every eligible database preferring text in the current language. A database that
    // answered with text goes to out (when given) and to the list's head. follow: a
    // record's alias is followed one step (endless while the dialog manager allows it,
    // stopping at an id seen before in the same search).
    static LanguageRes* FindLanguageResByID(uint32_t id, LanguageDB** out, bool follow);
    // The record named name: in the eligible listed databases, else in the
    // "*_<game language>.landb" files (enumerated once until ClearResNameSetFilled),
    // loading them. The answering database goes to out and the head when out is given.
    // follow: the alias is followed one step, never further. Null for the empty Symbol.
    static LanguageRes* FindLanguageResByName(const Symbol& name, LanguageDB** out, bool follow);
    // Appends, in list order, every database that holds id (eligible ones only when
    // skipExcluded).
    static void CollectDatabasesWithRes(uint32_t id, DCArray<Ptr<LanguageDB>>& out, bool skipExcluded);
    // A new game or a load: the next search by name enumerates the files again (names
    // already known stay).
    static void ClearResNameSetFilled();

    // base without its extension (from the last '.'), "_", language, ".landb", all lower
    // case: ("Intro.dlog", "german") gives "intro_german.landb".
    static String MakeDatabaseFileName(const String& base, const String& language);

    ResourceMap mLanguageResources;
    LocalizationRegistry mRegistry;
    LocalizeInfo mCurrentLocalizeInfo; // never stored
    uint32_t mProjectID = 0;
    Flags mFlags;
    DCArray<ProjectDatabaseIDPair> mExpandedIDRanges;

    GE_META_CLASS("LanguageDB", 0);
    static constexpr const char* kMetaExtension = "landb";
};
