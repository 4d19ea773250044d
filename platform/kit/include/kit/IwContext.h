#pragma once

#include <cstdint>

// The kit's object context: every kit object is made in one. It counts the objects alive in it.
class IwContext {
public:
    IwContext() = default;
    IwContext(const IwContext&) = delete;
    IwContext& operator=(const IwContext&) = delete;

    // Number of kit objects made in this context and not yet deleted.
    long GetObjectCount() const { return m_objectCount; }

private:
    friend class IwObject;
    long m_objectCount = 0;
};
