#pragma once
// DialogInstanceID: the reflected record of one dialog instance id (description
// "DialogInstance::InstanceID", one int32 member mID; -1 means none). Line playback attaches
// one to a line's playback controller under kDialogInstanceObjName, so that subtitles and
// timed text can tell which dialog instance started the line. The dialog items name this
// same type for their instances' ids.
#include <cstdint>

#include "meta/MetaClass.h"

struct DialogInstanceID {
    DialogInstanceID() = default;
    explicit DialogInstanceID(int32_t id) : mID(id) {}

    int32_t mID = -1;

    GE_META_CLASS("DialogInstance::InstanceID", 0);
};

// The object-data name under which a controller carries its line's dialog instance id.
inline constexpr const char* kDialogInstanceObjName = "dialog_instance";
