#pragma once
// Bits of a description's flags word and of a member's flags word. Several bits are
// shared: 0x1 and 0x2 mean the same on a type and on a member.
#include <cstdint>

enum MetaFlag : uint32_t {
    MetaFlag_NotSerialized = 0x1,   // never stored
    MetaFlag_NoBlock = 0x2,         // stored without a block-size wrapper
    MetaFlag_ValueType = 0x4,       // intrinsics, values, handles (unread)
    MetaFlag_EnumWrapperType = 0x8, // dialog types, enums (unread)
    MetaFlag_ContainerType = 0x100,
    MetaFlag_StringLike = 0x200,
    MetaFlag_Allocated = 0x400,     // record made at run time, freed by the wipe
    MetaFlag_ScriptGcOwned = 0x800,
    MetaFlag_NoObjectCrc = 0x2000,  // left out of the object CRC
    MetaFlag_EnumType = 0x8000,
    MetaFlag_HandleType = 0x20000,
    MetaFlag_SymbolType = 0x400000,
    MetaFlag_Initialized = 0x20000000,
};

enum MemberFlag : uint32_t {
    MemberFlag_BaseClass = 0x10,
    MemberFlag_NoEquivalence = 0x20,
    MemberFlag_EnumIntValue = 0x40,
    MemberFlag_FlagNames = 0x40000,
    MemberFlag_TypeResolved = 0x10000000,
};
