#pragma once
// Generic arithmetic, comparison and interpolation of described values (operations 42, 41
// and 12), the operation-14 answer, and the installers that put them on their types.
//
//   operation       types (in installation order)                              body
//   Arithmetic 42   char, unsigned char, short, unsigned short, int, long,     add (mode 0) or subtract (1),
//                   unsigned long, float, double                               integers wrap at their width
//   Comparison 41   the same nine                                              equal, greater, less; unsigned
//                                                                              types compare unsigned; a NaN
//                                                                              makes all three false
//   Interpolate 12  String, bool, int, float, unsigned long, Vector3,          see InterpolateValue
//                   Quaternion, Transform
//   14              int, float, bool                                           does nothing, answers 1
//
// unsigned int and the 64-bit integers get neither arithmetic nor comparison. Other types
// answer through the defaults Meta::MetaOperation_ArithmeticDefault / ComparisonDefault
// (0, failed); Interpolate has no default (2, not applicable).
//
// Each installer builds its types' descriptions when needed and installs its body unless
// the type already has one for that id, so running it again (a restart) changes nothing.
// Main thread, at start-up (the lifecycle's type registration runs them).
#include <cstddef>
#include <cstdint>

#include "meta/MetaOperation.h"

class MetaClassDescription;
class String;

void InstallArithmeticOperations();
void InstallComparisonOperations();
void InstallInterpolateOperations();
void InstallOperation14Defaults();

namespace Meta {

// Moves *value (of type desc) towards *target (same type) by factor, in place, through the
// type's operation 12; true when the type interpolated it. With factor f:
//   float, Vector3 (per component)  v += (t - v) * f
//   int            the difference as a wrapped 32-bit integer, times f in single precision,
//                  truncated toward zero, added with wrap-around
//   unsigned long  the signed 64-bit difference, times f in double precision, truncated
//                  toward zero, added modulo 2^32
//   bool, String   v = t when f >= 0.5, else unchanged
//   Quaternion     shortest-arc slerp (Quaternion::Slerp)
//   Transform      rotation slerped, translation as Vector3
// A step that is not a number (a NaN factor) leaves an integer unchanged, and a step
// beyond the integer's range is clamped to it, instead of converting out of range.
// False for a null argument or a type without the operation (the value is unchanged).
bool InterpolateValue(void* value, MetaClassDescription* desc, const void* target, float factor);

// The int rule above on two values: v + trunc(f * (t - v)), wrapping at 32 bits.
int32_t InterpolateInt32(int32_t v, int32_t t, float f);

// The type names the arithmetic (id 42) or comparison (id 41) default has met, for which
// the engine has no implementation; each is entered once. 0 / false for any other id.
size_t GetReportedTypeNameCount(int operationId);
bool IsTypeNameReported(int operationId, const String& typeName);

} // namespace Meta
