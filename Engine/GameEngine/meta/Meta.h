#pragma once
// Running meta operations, and the default bodies used when a type installs none.
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperation.h"

namespace Meta {

// The installed operation id of desc, else its default; 2 (not applicable) when the id
// has neither. The form every caller uses.
int PerformOperation(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, int id,
                     void* arg);

// The default body of an operation id, or null when it has none.
MetaOperationFn GetDefaultOperation(int id);

// The default body of operation 2 (SetupChoreResource) lives with the chores, above this
// layer: they fill it here. Null (the default) leaves the operation without a default.
void SetSetupChoreResourceDefault(MetaOperationFn body);

// Runs id on every member of obj (the member type's own body, else fallback, else skipped)
// and answers 1 when no member answered 0; every member is visited.
int PerformOperationOnMembers(void* obj, MetaClassDescription* desc, MetaMemberDescription* member,
                              int id, MetaOperationFn fallback, void* arg);

// The fewest bytes an object of desc takes in the binary stream, so that a count read
// from a stream never reserves more than the bytes left could hold: 0 for a type never
// stored (flag 0x1); the declared mMinStoredSize of a type with its own serialise
// operation (1 when it declares none); for the default serialiser the sum over its stored
// members, each with its 4-byte block word unless it is stored bare.
uint32_t GetMinStoredSize(MetaClassDescription* desc);
// The member sum of that rule, also for a type whose own serialise stores it member by
// member (its builder sets mMinStoredSize from this once its members are added).
uint32_t GetMemberwiseMinStoredSize(MetaClassDescription* desc);

// Defaults. Arguments as the records in meta/MetaOperation.h.
int MetaOperation_Equivalence(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int MetaOperation_ConvertFrom(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int MetaOperation_SerializedVersionInfo(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                        void* arg);
int CollectObjectsOfTypeDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
// Comparison and arithmetic of a type without them: 0, the type's name reported once
// (meta/ValueOperations.h, where they live).
int MetaOperation_ComparisonDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int MetaOperation_ArithmeticDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int MetaOperation_AddToChoreDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
// To-text writes nothing and answers 0; from-text changes nothing and answers 0.
int DefaultToString(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int DefaultFromString(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
// The display text of a type without one: writes "K3 Object" and answers 0 (the default
// of GetObjectName, and what display callers show when ToString gives nothing).
int DefaultObjectToString(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
int NotApplicable(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

} // namespace Meta
