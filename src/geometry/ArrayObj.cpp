#include "geometry/ArrayObj.h"

#include <cstdio>
#include <cstring>

ArrayObj::ArrayObj(int capacity) : m_items(nullptr), m_capacity(capacity > 0 ? capacity : 10), m_count(0) {
    m_items = new void*[m_capacity];
}

ArrayObj::~ArrayObj() {
    delete[] m_items;
}

void ArrayObj::Add(void* item) {
    if (m_count == m_capacity) {
        int grown = m_capacity + m_capacity / 2;
        if (grown == m_capacity) {
            ++grown;
        }
        void** items = new void*[grown];
        std::memcpy(items, m_items, sizeof(void*) * static_cast<unsigned>(m_count));
        delete[] m_items;
        m_items = items;
        m_capacity = grown;
    }
    m_items[m_count] = item;
    ++m_count;
}

void* ArrayObj::GetAt(int index) const {
    return IsValidIndex(index) ? m_items[index] : nullptr;
}

bool ArrayObj::IsValidIndex(int index) const {
    if (index >= 0 && index <= m_count - 1) {
        return true;
    }
    std::fputs("ArrayObj: range error\n", stdout);
    std::fflush(stdout);
    return false;
}
