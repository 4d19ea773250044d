#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Growable array of the kit. Indexing is bounds-checked (std::out_of_range).
template <typename T>
class IwTA {
public:
    IwTA() = default;
    explicit IwTA(int reserve) { m_items.reserve(reserve > 0 ? static_cast<size_t>(reserve) : 0); }

    int GetSize() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    T& operator[](int index) { return m_items.at(static_cast<size_t>(index)); }
    const T& operator[](int index) const { return m_items.at(static_cast<size_t>(index)); }
    T& GetLast() { return m_items.back(); }
    const T& GetLast() const { return m_items.back(); }

    // Appends one element and returns its index.
    int Add(const T& value) {
        m_items.push_back(value);
        return GetSize() - 1;
    }
    void Append(const T& value) { m_items.push_back(value); }
    // Appends every element of another array.
    void Append(const IwTA& other) {
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    }
    void RemoveAll() { m_items.clear(); }
    void RemoveAt(int index) { m_items.erase(m_items.begin() + index); }
    // Resizes to size elements; new elements are value-initialised.
    void SetSize(int size) { m_items.resize(size > 0 ? static_cast<size_t>(size) : 0); }
    void Reserve(int size) { m_items.reserve(size > 0 ? static_cast<size_t>(size) : 0); }
    // Index of the first element equal to value, or -1.
    int Find(const T& value) const {
        auto it = std::find(m_items.begin(), m_items.end(), value);
        return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
    }
    bool operator==(const IwTA& o) const { return m_items == o.m_items; }

    T* GetData() { return m_items.data(); }
    const T* GetData() const { return m_items.data(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
};

// Deletes every object an array of owned pointers holds, and empties it.
template <typename T>
void DeleteAll(IwTA<T*>& objects) {
    for (T* object : objects)
        delete object;
    objects.RemoveAll();
}

// The kit's array of table rows; the same growable array.
template <typename T>
using IwSArray = IwTA<T>;
