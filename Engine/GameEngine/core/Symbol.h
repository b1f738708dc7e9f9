#pragma once
// A Symbol names a thing by the 64-bit CRC (ECMA-182, seed 0, no final xor) of its
// lower-cased text. Two texts that differ only in ASCII case are the same Symbol;
// the empty text is 0. The Symbol holds only the value; the text that made it is
// remembered for reports (core/SymbolNames.h, DisplayText).
#include <cstdint>
#include <string_view>

#include "core/String.h"

uint64_t CRC64_Compute(uint64_t running, const void* bytes, size_t n);
// The same over the text lower-cased through the ASCII table (A-Z only).
uint64_t CRC64_ComputeLowerCase(uint64_t running, const char* text, size_t n);

class Symbol {
public:
    constexpr Symbol() = default;
    constexpr explicit Symbol(uint64_t crc) : mCrc64(crc) {}
    Symbol(const char* text);
    Symbol(const String& text) : Symbol(std::string_view(text)) {}
    explicit Symbol(std::string_view text);

    // Continues the CRC over more text: Symbol("a").Concat("b") == Symbol("ab").
    // Null text adds nothing.
    Symbol& Concat(const char* text);
    Symbol& Concat(std::string_view text);

    uint64_t GetCRC() const { return mCrc64; }
    void SetCRC(uint64_t crc) { mCrc64 = crc; }
    void SetCRC(uint32_t low, uint32_t high) { mCrc64 = (uint64_t(high) << 32) | low; }
    bool IsEmpty() const { return mCrc64 == 0; }
    void Clear() { mCrc64 = 0; }

    // Decimal text of the value ("%llu"), "0" for the empty Symbol: the form stored
    // and handed to scripts.
    String AsString() const;
    // What reports, console lines and debug texts show: the first text this value was
    // made from in the process (a Concat of a named Symbol included), else the value
    // as 16 lower-case hex digits.
    String DisplayText() const;
    // The same text in a buffer of the calling thread, valid until its next call.
    const char* CRCAsCString() const;

    friend constexpr bool operator==(Symbol a, Symbol b) { return a.mCrc64 == b.mCrc64; }
    friend constexpr auto operator<=>(Symbol a, Symbol b) { return a.mCrc64 <=> b.mCrc64; }

    static const Symbol EmptySymbol;

    uint64_t mCrc64 = 0;
};

template <> struct std::hash<Symbol> {
    size_t operator()(Symbol s) const noexcept { return size_t(s.mCrc64 ^ (s.mCrc64 >> 32)); }
};
