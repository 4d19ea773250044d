#include "afx/CString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
const char* OrEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

CString::CString(const char* text) : s_(OrEmpty(text)) {}

CString::CString(const char* text, int length) {
    if (text && length > 0)
        s_.assign(text, static_cast<size_t>(length));
}

CString::CString(char ch, int repeat) {
    if (repeat > 0)
        s_.assign(static_cast<size_t>(repeat), ch);
}

char CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength())
        throw std::out_of_range("CString index out of range");
    return s_[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch) {
    if (index < 0 || index >= GetLength())
        throw std::out_of_range("CString index out of range");
    s_[static_cast<size_t>(index)] = ch;
}

CString& CString::operator=(const char* text) {
    s_ = OrEmpty(text);
    return *this;
}

CString& CString::operator=(char ch) {
    s_.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& text) {
    s_ += text.s_;
    return *this;
}

CString& CString::operator+=(const char* text) {
    s_ += OrEmpty(text);
    return *this;
}

CString& CString::operator+=(char ch) {
    s_ += ch;
    return *this;
}

int CString::Compare(const char* text) const {
    return std::strcmp(s_.c_str(), OrEmpty(text));
}

int CString::CompareNoCase(const char* text) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(s_.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(OrEmpty(text));
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
        const int cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    const int length = GetLength();
    first = std::clamp(first, 0, length);
    count = std::clamp(count, 0, length - first);
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(const char* charSet) const {
    const size_t n = s_.find_first_not_of(OrEmpty(charSet));
    return CString(s_.substr(0, n));
}

CString CString::SpanExcluding(const char* charSet) const {
    const size_t n = s_.find_first_of(OrEmpty(charSet));
    return CString(s_.substr(0, n));
}

CString& CString::MakeUpper() {
    std::transform(s_.begin(), s_.end(), s_.begin(), AsciiUpper);
    return *this;
}

CString& CString::MakeLower() {
    std::transform(s_.begin(), s_.end(), s_.begin(), AsciiLower);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

int CString::Replace(char from, char to) {
    int n = 0;
    for (char& c : s_) {
        if (c == from) {
            c = to;
            ++n;
        }
    }
    return n;
}

int CString::Replace(const char* from, const char* to) {
    const std::string_view f(OrEmpty(from));
    const std::string_view t(OrEmpty(to));
    if (f.empty())
        return 0;
    std::string out;
    int n = 0;
    size_t pos = 0;
    for (size_t hit; (hit = s_.find(f, pos)) != std::string::npos; pos = hit + f.size()) {
        out.append(s_, pos, hit - pos);
        out.append(t);
        ++n;
    }
    if (n == 0)
        return 0;
    out.append(s_, pos, std::string::npos);
    s_ = std::move(out);
    return n;
}

int CString::Remove(char ch) {
    const size_t before = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, char ch) {
    return Insert(index, std::string(1, ch).c_str());
}

int CString::Insert(int index, const char* text) {
    index = std::clamp(index, 0, GetLength());
    s_.insert(static_cast<size_t>(index), OrEmpty(text));
    return GetLength();
}

int CString::Delete(int index, int count) {
    const int length = GetLength();
    if (index < 0)
        index = 0;
    if (index < length && count > 0)
        s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, length - index)));
    return GetLength();
}

void CString::FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, OrEmpty(format), copy);
    va_end(copy);
    if (n < 0) {
        s_.clear();
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        s_.assign(small, static_cast<size_t>(n));
        return;
    }
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, OrEmpty(format), args);
    s_ = std::move(out);
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
    CString tail;
    va_list args;
    va_start(args, format);
    tail.FormatV(format, args);
    va_end(args);
    s_ += tail.s_;
}

CString& CString::TrimLeft() {
    s_.erase(s_.begin(), std::find_if_not(s_.begin(), s_.end(), IsSpace));
    return *this;
}

CString& CString::TrimLeft(char target) {
    s_.erase(0, s_.find_first_not_of(target));
    return *this;
}

CString& CString::TrimLeft(const char* targets) {
    s_.erase(0, s_.find_first_not_of(OrEmpty(targets)));
    return *this;
}

CString& CString::TrimRight() {
    s_.erase(std::find_if_not(s_.rbegin(), s_.rend(), IsSpace).base(), s_.end());
    return *this;
}

CString& CString::TrimRight(char target) {
    const size_t keep = s_.find_last_not_of(target);
    s_.erase(keep == std::string::npos ? 0 : keep + 1);
    return *this;
}

CString& CString::TrimRight(const char* targets) {
    const size_t keep = s_.find_last_not_of(OrEmpty(targets));
    s_.erase(keep == std::string::npos ? 0 : keep + 1);
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}
CString& CString::Trim(char target) {
    return TrimRight(target).TrimLeft(target);
}
CString& CString::Trim(const char* targets) {
    return TrimRight(targets).TrimLeft(targets);
}

int CString::Find(char ch, int start) const {
    if (start < 0)
        start = 0;
    if (start >= GetLength())
        return -1;
    const size_t at = s_.find(ch, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const {
    if (start < 0)
        start = 0;
    if (start > GetLength())
        return -1;
    const size_t at = s_.find(OrEmpty(sub), static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    const size_t at = s_.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* charSet) const {
    const size_t at = s_.find_first_of(OrEmpty(charSet));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

char* CString::GetBuffer(int minLength) {
    if (minLength > GetLength())
        s_.resize(static_cast<size_t>(minLength), '\0');
    return s_.data();
}

char* CString::GetBufferSetLength(int length) {
    s_.resize(static_cast<size_t>(std::max(length, 0)), '\0');
    return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0)
        newLength = static_cast<int>(std::strlen(s_.c_str()));
    s_.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

CString operator+(const CString& a, const CString& b) {
    return CString(a.s_ + b.s_);
}
CString operator+(const CString& a, const char* b) {
    return CString(a.s_ + OrEmpty(b));
}
CString operator+(const char* a, const CString& b) {
    return CString(OrEmpty(a) + b.s_);
}
CString operator+(const CString& a, char b) {
    return CString(a.s_ + b);
}
CString operator+(char a, const CString& b) {
    return CString(a + b.s_);
}
