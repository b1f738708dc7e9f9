#include "core/WideStringBuffer.h"

#include <cstring>
#include <string>

#include "Platform/TextConversion.h"
#include "core/EngineHeap.h"

WideStringBuffer::WideStringBuffer(const String& utf8) {
    std::u16string wide;
    if (!plat::Utf8ToUtf16(utf8, &wide)) return;
    const size_t units = wide.size() + 1;
    char16_t* target = mInline;
    if (units > kInlineUnits) {
        target = static_cast<char16_t*>(EngineHeap::Alloc(units * sizeof(char16_t)));
        if (!target) return;
    }
    std::memcpy(target, wide.c_str(), units * sizeof(char16_t));
    mpText = target;
    mLength = wide.size();
}

WideStringBuffer::~WideStringBuffer() {
    if (UsesHeap()) EngineHeap::Free(mpText);
}

String WideToUtf8String(const char16_t* text) {
    if (!text) return String();
    std::string utf8;
    if (!plat::Utf16ToUtf8(std::u16string_view(text), &utf8)) return String();
    return String(std::move(utf8));
}
