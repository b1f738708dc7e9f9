#pragma once
// UTF-16 copies of engine Strings for the few places that must speak UTF-16, and the
// way back. Both directions are strict (Platform/TextConversion.h): text that is not
// well-formed converts to nothing rather than to a damaged copy.
#include <cstddef>

#include "core/String.h"

class WideStringBuffer {
public:
    // UTF-16 units held in place, terminator included; longer texts take an engine-heap
    // block.
    static constexpr size_t kInlineUnits = 260;

    // Converts the whole of utf8. On malformed input Get() is null.
    explicit WideStringBuffer(const String& utf8);
    ~WideStringBuffer();
    WideStringBuffer(const WideStringBuffer&) = delete;
    WideStringBuffer& operator=(const WideStringBuffer&) = delete;

    // The zero-terminated UTF-16 text; null when the conversion failed.
    const char16_t* Get() const { return mpText; }
    // Units before the terminator (0 after a failure).
    size_t GetLength() const { return mLength; }
    // Whether the text lives in an engine-heap block rather than in place.
    bool UsesHeap() const { return mpText && mpText != mInline; }

private:
    char16_t* mpText = nullptr;
    size_t mLength = 0;
    char16_t mInline[kInlineUnits];
};

// The UTF-8 String of a zero-terminated UTF-16 text; empty for null or for text with a
// surrogate that is not part of a pair.
String WideToUtf8String(const char16_t* text);
