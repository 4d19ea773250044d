#pragma once

// Growable array of untyped pointers; it does not own what they point to.
class ArrayObj {
public:
    // Starts with the given capacity, 10 slots when 0 (or less) is asked for.
    explicit ArrayObj(int capacity = 0);
    ~ArrayObj();
    ArrayObj(const ArrayObj&) = delete;
    ArrayObj& operator=(const ArrayObj&) = delete;

    // Appends; a full block grows by half its size (at least by one slot).
    void Add(void* item);
    int GetSize() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    // Null for an invalid index.
    void* GetAt(int index) const;
    // True for 0 <= index < GetSize(); otherwise prints "ArrayObj: range error" to stdout.
    bool IsValidIndex(int index) const;
    // Unchecked access for loops bounded by GetSize().
    void* operator[](int index) const { return m_items[index]; }

private:
    void** m_items;
    int m_capacity;
    int m_count;
};
