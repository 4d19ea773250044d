#pragma once
// CArray<T>: the framework's growable array over std::vector, plus CPtrArray and CUIntArray.
// Indexes are ints; GetAt, SetAt, ElementAt and [] outside 0 .. size - 1 throw std::out_of_range.
// New elements made by SetSize, SetAtGrow and InsertAt are value-initialised (zero for numbers).
// The elements live in afx::ArrayAllocator's blocks (a large array in huge pages).
//
// Serialize writes a count (CArchive::WriteCount), then the elements: numbers as their
// little-endian bytes (use int32_t, never `long`), strings in the archive's string form.
// Loading refuses a count larger than the bytes left in the archive (CArchiveException endOfFile)
// before allocating anything, and reads the elements into memory not zeroed first.

#include "afx/ArrayAllocator.h"
#include "afx/CArchive.h"
#include "afx/CString.h"

#include <bit>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace afx {

// How an array stores its elements; overload for other element types.
template <class T>
void SerializeElements(CArchive& ar, T* elements, size_t count) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, long> && !std::is_same_v<T, unsigned long> &&
                      !std::is_same_v<T, bool>,
                  "only fixed-size numbers are stored raw; give the element type its own SerializeElements");
    static_assert(std::endian::native == std::endian::little, "stored formats are little-endian");
    auto* bytes = reinterpret_cast<BYTE*>(elements);
    size_t left = count * sizeof(T);
    while (left > 0) {
        const UINT chunk = static_cast<UINT>(std::min<size_t>(left, 1u << 30));
        if (ar.IsStoring())
            ar.Write(bytes, chunk);
        else
            ar.ReadExact(bytes, chunk);
        bytes += chunk;
        left -= chunk;
    }
}

inline void SerializeElements(CArchive& ar, CString* elements, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (ar.IsStoring())
            ar << elements[i];
        else
            ar >> elements[i];
    }
}

// The least number of bytes one stored element takes.
template <class T>
constexpr size_t kMinStoredElementSize = std::is_arithmetic_v<T> ? sizeof(T) : 1;

} // namespace afx

template <class T, class ARG = const T&>
class CArray {
public:
    CArray() = default;

    int GetSize() const { return static_cast<int>(v_.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return v_.empty(); }
    void SetSize(int newSize, int growBy = -1) {
        (void)growBy;
        v_.resize(static_cast<size_t>(newSize < 0 ? 0 : newSize), T());
    }
    void FreeExtra() { v_.shrink_to_fit(); }
    void RemoveAll() { v_.clear(); }

    const T& GetAt(int index) const { return v_.at(Index(index)); }
    void SetAt(int index, ARG element) { v_.at(Index(index)) = element; }
    T& ElementAt(int index) { return v_.at(Index(index)); }
    T& operator[](int index) { return v_.at(Index(index)); }
    const T& operator[](int index) const { return v_.at(Index(index)); }
    T* GetData() { return v_.data(); }
    const T* GetData() const { return v_.data(); }

    // Grows the array with value-initialised elements when index is beyond its end.
    void SetAtGrow(int index, ARG element) {
        if (index < 0)
            throw std::out_of_range("CArray index out of range");
        if (static_cast<size_t>(index) >= v_.size())
            v_.resize(static_cast<size_t>(index) + 1, T());
        v_[static_cast<size_t>(index)] = element;
    }
    int Add(ARG element) {
        v_.push_back(element);
        return GetUpperBound();
    }
    // Appends src; returns the index of its first element here.
    int Append(const CArray& src) {
        const int first = GetSize();
        v_.insert(v_.end(), src.v_.begin(), src.v_.end());
        return first;
    }
    void Copy(const CArray& src) { v_ = src.v_; }
    void InsertAt(int index, ARG element, int count = 1) {
        if (index < 0)
            throw std::out_of_range("CArray index out of range");
        if (static_cast<size_t>(index) > v_.size())
            v_.resize(static_cast<size_t>(index), T());
        v_.insert(v_.begin() + index, static_cast<size_t>(count < 0 ? 0 : count), element);
    }
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count < 0 || static_cast<size_t>(index) + static_cast<size_t>(count) > v_.size())
            throw std::out_of_range("CArray index out of range");
        v_.erase(v_.begin() + index, v_.begin() + index + count);
    }

    void Serialize(CArchive& ar) {
        if (ar.IsStoring()) {
            if (v_.size() > 0xFFFFFFFFu)
                ar.Fail(CArchiveException::generic);
            ar.WriteCount(static_cast<DWORD>(v_.size()));
        } else {
            const DWORD count = ar.ReadCount();
            if (count > INT_MAX || count > ar.BytesRemaining() / afx::kMinStoredElementSize<T>)
                ar.Fail(CArchiveException::endOfFile);
            // Left unset until read: every element is overwritten or the load fails.
            Elements loaded(count);
            afx::SerializeElements(ar, loaded.data(), loaded.size());
            v_ = std::move(loaded);
            return;
        }
        afx::SerializeElements(ar, v_.data(), v_.size());
    }

    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

private:
    static size_t Index(int index) {
        if (index < 0)
            throw std::out_of_range("CArray index out of range");
        return static_cast<size_t>(index);
    }

    using Elements = std::vector<T, afx::ArrayAllocator<T>>;
    Elements v_;
};

class CPtrArray : public CArray<void*, void*> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CStringArray : public CArray<CString, const CString&> {};
