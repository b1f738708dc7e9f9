#pragma once
// LanguageDialogSeam: everything the language code needs of the dialog system, behind one
// narrow interface that the dialog items fill (SetLanguageDialogSeam). With none
// installed every answer is "none": no graph, no database, no manager, no instance, flags
// false, empty texts, and the searches run on the database list alone. Main thread only.
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"

class Dlg;
class HandleBase;
class LanguageDB;

class LanguageDialogSeam {
public:
    virtual ~LanguageDialogSeam() = default;

    // The database embedded in a loaded dialog graph; null when none.
    virtual LanguageDB* GetLangDB(Dlg* /*dlg*/) { return nullptr; }
    // The dialog graph that embeds db, as a handle (set into out); false when none.
    virtual bool FindByLangDB(LanguageDB* /*db*/, HandleBase& /*out*/) { return false; }

    // The dialog manager of the graph runtime.
    virtual bool HasDialogManager() { return false; }
    // Its behaviour flag that lets alias chains be followed without end.
    virtual bool AllowsEndlessLangAliasChain() { return false; }

    // The older dialog system.
    virtual bool IsOldInstanceCreated(int32_t /*instanceID*/) { return false; }
    // Whether the older dialog system has an instance of that id at all (created or not).
    virtual bool HasOldInstance(int32_t /*instanceID*/) { return false; }
    // Whether the older dialog resource of that name loads.
    virtual bool HasDialogResource(const Symbol& /*resource*/) { return false; }
    // The text of an older dialog resource's named text; empty when none.
    virtual String GetDialogResourceText(const Symbol& /*resource*/, const Symbol& /*textName*/) { return String(); }
    // The text of a graph's named text node; empty when none.
    virtual String GetDlgNodeText(const Symbol& /*dlg*/, const Symbol& /*nodeName*/) { return String(); }
};

// The installed seam, else one that answers "none".
LanguageDialogSeam& GetLanguageDialogSeam();
// Null brings the "none" answers back. The seam must outlive its use.
void SetLanguageDialogSeam(LanguageDialogSeam* seam);
