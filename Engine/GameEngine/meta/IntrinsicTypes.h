#pragma once
// Descriptions of the intrinsic types, named in the engine's spelling (normalised):
//   bool "bool", char "char", unsigned char "unsignedchar", short "short",
//   unsigned short "unsignedshort", int32_t "int", uint32_t "unsignedint",
//   MetaLong "long", MetaULong "unsignedlong" (32-bit: the stored long),
//   int64_t "__int64", uint64_t "unsigned__int64", float, double, String, Symbol.
// Numeric types and bool have flags 6 (stored bare), String 4, Symbol 0x400002.
// C++'s own `long long` and `signed char` have no description.
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"

// The stored 32-bit `long` and `unsigned long`. Objects described by them are int32_t /
// uint32_t in memory; these tags only name the descriptions:
//   GE_META_MEMBER_AS(d, Node, mFlags, MetaULong, 0);
enum class MetaLong : int32_t {};
enum class MetaULong : uint32_t {};

#define GE_META_INTRINSIC(Type, NameText, FlagBits)                                              \
    template <> struct MetaClassTraits<Type> {                                                   \
        static constexpr const char* kName = NameText;                                           \
        static constexpr uint32_t kFlags = FlagBits;                                             \
        static constexpr const char* kExtension = nullptr;                                       \
        static void Build(MetaClassDescription& d);                                              \
    }

GE_META_INTRINSIC(bool, "bool", 0x6);
GE_META_INTRINSIC(char, "char", 0x6);
GE_META_INTRINSIC(unsigned char, "unsigned char", 0x6);
GE_META_INTRINSIC(short, "short", 0x6);
GE_META_INTRINSIC(unsigned short, "unsigned short", 0x6);
GE_META_INTRINSIC(int32_t, "int", 0x6);
GE_META_INTRINSIC(uint32_t, "unsigned int", 0x6);
GE_META_INTRINSIC(MetaLong, "long", 0x6);
GE_META_INTRINSIC(MetaULong, "unsigned long", 0x6);
GE_META_INTRINSIC(int64_t, "__int64", 0x6);
GE_META_INTRINSIC(uint64_t, "unsigned __int64", 0x6);
GE_META_INTRINSIC(float, "float", 0x6);
GE_META_INTRINSIC(double, "double", 0x6);
GE_META_INTRINSIC(String, "String", 0x4);
GE_META_INTRINSIC(Symbol, "Symbol", MetaFlag_SymbolType | MetaFlag_NoBlock);

// Builds the descriptions of the intrinsic and basic types (those above, Flags,
// DebugString, EnumBase, Ptr<PtrBase>) so that they can be found by name from the start.
// Running it again changes nothing.
void RegisterIntrinsicMetaClasses();

// Start-up installers of the intrinsic types' serialise, text, CRC, equivalence and
// conversion bodies, each over its fixed list of types (in this order):
//   serialise    float, double, bool, int, unsigned int, char, short, long, unsigned char,
//                unsigned short, unsigned long, String, __int64, unsigned __int64
//   to text      String, DebugString, bool, int, float, double, unsigned long, unsigned int,
//                long, unsigned char, char, unsigned short, unsigned __int64
//   from text    String, DebugString, bool, char, unsigned char, int, unsigned int, float,
//                double, long, unsigned long, unsigned __int64
//   CRC          bool, char, unsigned char, short, unsigned short, int, long, unsigned long,
//                unsigned __int64, float, double, String
//   equivalence  bool, char, unsigned char, short, unsigned short, int, long, unsigned long,
//                float, double, String
//   convert      unsigned long, int, String
// A type that already has a body for the id keeps it, so running them again changes nothing.
void InstallIntrinsicSerializeOperations();
void InstallToStringOperations();
void InstallFromStringOperations();
void InstallIntrinsicCrcOperations();
void InstallEquivalenceOperations();
void InstallConvertFromOperations();
