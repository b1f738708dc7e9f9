#pragma once
// Style guides: the acting library of one character style (resource extension "style"):
// an ordered list of palette classes, the default class and the guide-level acting
// properties every class inherits. A StyleGuideRef names a guide and one class in it by
// unique id, and can be retargeted once through the project's style-guide override map.
//
// Stored form of a guide: its members (generator counter, acting overrides,
// mDefPaletteClassID, mbGeneratesLookAts, mFlags, mbDisallowOverrun, the legacy by-value
// class list, mDefPaletteClassIndex), then an int32 class count and the classes. Bit 0 of
// mFlags marks that form; data without it holds the classes by value and no count, and
// reads into pointer-held classes with their ids (marking the stream). Reading keeps the
// stored counter and mends classes without an id and a default naming no class.
// Main thread only.
#include <cstdint>

#include "chore/ActingPaletteClass.h"
#include "core/String.h"
#include "core/UID.h"
#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/Set.h"
#include "resource/Handle.h"

template <> struct MetaClassTraits<Ptr<ActingPaletteClass>> {
    static constexpr const char* kName = "Ptr<ActingPaletteClass>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

// The argument of operation 37 (collect resource names): names are added as decimal Symbols.
struct MetaCollectResourceNamesArgs {
    Set<String> mNames;
};

class StyleGuide : public UID::Generator, public ActingOverridablePropOwner {
public:
    // Bit 0 of mFlags: the classes are held (and stored) by pointer.
    static constexpr uint32_t kPointerForm = 0x1;
    // The name of the class that holds the user's own palettes.
    static constexpr const char* kUserPaletteClassName = "__uSeR_pAl_cLaSS___";

    // The standard acting keys, then the auto-acting defaults of the preferences.
    StyleGuide();
    StyleGuide(const StyleGuide&) = delete;
    StyleGuide& operator=(const StyleGuide&) = delete;
    ~StyleGuide() override;

    MetaClassDescription* GetMetaClassDescription() const override;

    // Appends a new class (next id, guide properties as parent); with makeDefault it becomes
    // the default only when it is the first class.
    ActingPaletteClass* AddPaletteClass(bool makeDefault);
    // Deletes every class with the id; a removed default passes to the first class left.
    void RemovePaletteClass(int32_t uid);
    ActingPaletteClass* FindPaletteClassByID(int32_t uid) const;
    ActingPaletteClass* GetDefaultPaletteClass() const { return FindPaletteClassByID(mDefPaletteClassID); }
    // Any class name (ignoring case) before any alternate name.
    ActingPaletteClass* FindPaletteClassByName(const String& name) const;
    bool SetDefaultPaletteClass(int32_t uid);
    // The class named kUserPaletteClassName, made (not default) when missing.
    ActingPaletteClass* GetUserPaletteClass();
    // dst's classes become copies of these (ids kept); dst takes the counter, the default
    // and mbGeneratesLookAts; its mFlags, mbDisallowOverrun and undo counter stay.
    void CopyTo(StyleGuide& dst) const;
    // Appends copies of src's classes (ids kept).
    void CopyPaletteClassesFrom(const StyleGuide* src);
    // Writes the guide to "<Tool>/" as "Undo\undo_<n>_<name>" (n counts per object).
    void SaveUndo(const String& name);
    // Every class's chosen group back to none; the class count.
    int32_t ClearGroupChoices();
    int DeleteAllPalettes();

    int32_t GetPaletteClassCount() const { return mPaletteClassPtrs.GetSize(); }
    ActingPaletteClass* GetPaletteClass(int32_t index) const {
        return index >= 0 && index < mPaletteClassPtrs.GetSize() ? mPaletteClassPtrs[index].get() : nullptr;
    }

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_LoadDependantResources(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                    void* arg);
    static int MetaOperation_CollectResourceNames(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                  void* arg);

    int32_t mDefPaletteClassID = -1;
    bool mbGeneratesLookAts = true;
    DCArray<Ptr<ActingPaletteClass>> mPaletteClassPtrs; // owned
    Flags mFlags;
    bool mbDisallowOverrun = false;
    DCArray<ActingPaletteClass> mPaletteClasses; // legacy; empty after a load
    int32_t mDefPaletteClassIndex = -1;          // legacy; -1 after a load
    int32_t miUndoCounter = 0;                   // snapshots written by this object

    GE_META_CLASS("StyleGuide", 0);
    static constexpr const char* kMetaExtension = "style";

private:
    void DeleteAllClasses();
    // A new class copied from source, keeping source's id.
    ActingPaletteClass* AddCopyOf(const ActingPaletteClass& source);
};

class StyleGuideRef {
public:
    StyleGuideRef() = default;
    StyleGuideRef(const StyleGuideRef& other);
    StyleGuideRef& operator=(const StyleGuideRef& other);
    ~StyleGuideRef() = default;

    // Stores the guide and selects its default class (-1 when it has none or does not load).
    void SetStyleGuide(const Handle<StyleGuide>& guide);
    // An id the loaded guide lacks becomes -1.
    void SetPaletteClassUID(int32_t uid);
    // A group id the loaded guide's class lacks becomes -1.
    void SetPaletteClassGroupUID(int32_t uid);
    ActingPaletteClass* GetPaletteClass() const;
    bool HasPaletteClass() const { return GetPaletteClass() != nullptr; }
    // Retargets once to the override guide of the project's override map.
    void ApplyOverride();
    StyleGuideRef& Resolved() {
        ApplyOverride();
        return *this;
    }

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    Handle<StyleGuide> mhStyleGuide;
    int32_t mPaletteClassUID = -1;
    int32_t mPaletteClassGroupUID = -1;
    bool mOverridden = false;
    int32_t mPaletteClassIndex = -1; // legacy; -1 after a load
    DArray<bool> mPalettesUsed;

    GE_META_CLASS("StyleGuideRef", 0);
};

// The style guide "<actor>[-<suffix>].style" when a location holds it; empty otherwise or
// for an empty actor.
Handle<StyleGuide> GetActorStyleGuide(const String& actor, const String& suffix);
