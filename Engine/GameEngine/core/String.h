#pragma once
// The engine string: UTF-8 bytes with a 15-character inline buffer (the standard
// library's short-string buffer has exactly that size on this platform), ordered
// byte-wise as unsigned characters, case-sensitive.
#include <string>
#include <string_view>

class String : public std::string {
public:
    using std::string::string;
    String() = default;
    String(const std::string& s) : std::string(s) {}
    String(std::string&& s) : std::string(std::move(s)) {}
    String(std::string_view s) : std::string(s) {}

    using std::string::operator=;
};
