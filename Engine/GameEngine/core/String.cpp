#include "core/String.h"

#include <cstdarg>
#include <cstdio>

#include "core/WildcardMatch.h"

namespace {

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

String String::Format(const char* format, ...) {
    String out;
    if (!format) return out;
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n > 0 && size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else if (n > 0) {
        out.resize(size_t(n));
        std::vsnprintf(out.data(), size_t(n) + 1, format, again);
    }
    va_end(again);
    return out;
}

String String::GetFileName() const {
    for (char separator : {'!', '\\', '/'}) {
        const size_t pos = rfind(separator);
        if (pos != npos) return String(substr(pos + 1));
    }
    return *this;
}

String String::GetDirectory() const {
    size_t pos = rfind('\\');
    if (pos == npos) pos = rfind('/');
    if (pos == npos) return String();
    return String(substr(0, pos + 1));
}

String String::GetParentDirectoryName() const {
    size_t pos = rfind('\\');
    if (pos == npos) pos = rfind('/');
    if (pos == npos) return *this;
    return String(substr(0, pos)).GetFileName();
}

String String::GetExtension() const {
    const size_t pos = rfind('.');
    return pos == npos ? String() : String(substr(pos + 1));
}

String& String::SetExtension(const char* extension) {
    const size_t pos = rfind('.');
    if (pos == npos)
        push_back('.');
    else
        resize(pos + 1);
    if (extension) append(extension);
    return *this;
}

String& String::RemoveExtension() {
    const size_t pos = rfind('.');
    if (pos != npos) resize(pos);
    return *this;
}

String& String::ToForwardSlashes() {
    for (char& c : *this)
        if (c == '\\') c = '/';
    return *this;
}

String& String::ToBackslashes() {
    for (char& c : *this)
        if (c == '/') c = '\\';
    return *this;
}

bool String::IsEqualNoCase(std::string_view other) const {
    if (size() != other.size()) return false;
    for (size_t i = 0; i < size(); ++i)
        if (Lower((*this)[i]) != Lower(other[i])) return false;
    return true;
}

String& String::ToLower() {
    for (char& c : *this) c = Lower(c);
    return *this;
}

String& String::ToUpper() {
    for (char& c : *this) c = Upper(c);
    return *this;
}

String& String::Trim() {
    size_t first = 0;
    size_t last = size();
    while (first < last && IsBlank((*this)[first])) ++first;
    while (last > first && IsBlank((*this)[last - 1])) --last;
    if (last < size()) resize(last);
    if (first > 0) erase(0, first);
    return *this;
}

String& String::TrimTrailingNewlines() {
    size_t last = size();
    while (last > 0 && ((*this)[last - 1] == '\n' || (*this)[last - 1] == '\r')) --last;
    resize(last);
    return *this;
}

bool String::StartsWith(std::string_view prefix) const {
    return std::string_view(*this).substr(0, prefix.size()) == prefix;
}

bool String::EndsWith(std::string_view suffix) const {
    return size() >= suffix.size() && std::string_view(*this).substr(size() - suffix.size()) == suffix;
}

size_t String::RFind(std::string_view text) const { return rfind(text); }

String& String::Erase(size_t pos) {
    if (pos < size()) resize(pos);
    return *this;
}

String& String::ReplaceAll(std::string_view find, std::string_view replace) {
    if (find.empty()) return *this;
    // find or replace may point into this String; work from copies.
    const std::string from(find);
    const std::string to(replace);
    size_t pos = 0;
    while ((pos = this->find(from, pos)) != npos) {
        this->replace(pos, from.size(), to);
        pos += to.size();
    }
    return *this;
}

String& String::RemoveBracketed(std::string_view open, std::string_view close, bool tidy) {
    if (open.empty() || close.empty()) return *this;
    const std::string openText(open);
    const std::string closeText(close);
    for (;;) {
        const size_t start = find(openText);
        if (start == npos) break;
        const size_t stop = find(closeText, start + openText.size());
        if (stop == npos) break;
        erase(start, stop + 1 - start);
        if (!tidy) continue;
        size_t before = start;
        size_t after = start;
        while (before > 0 && (*this)[before - 1] == ' ') --before;
        while (after < size() && (*this)[after] == ' ') ++after;
        const size_t blanks = after - before;
        const size_t keep = (before > 0 && (*this)[before - 1] == '.') ? 2 : 1;
        if (blanks > keep) erase(before, blanks - keep);
    }
    return *this;
}

bool String::WildcardMatch(std::string_view text) const {
    return ::WildcardMatch(c_str(), text.data(), text.data() + text.size(), 0);
}

String StringConcat(const String& s, const char* text) {
    String out(s);
    if (text) out.append(text);
    return out;
}
