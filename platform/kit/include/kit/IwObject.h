#pragma once

#include "kit/IwContext.h"
#include "kit/IwStatus.h"
#include "kit/IwTA.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Type codes of the kit's classes (the curve and surface codes are those of their file records).
enum IwObjectType : int {
    IwObject_TYPE = 1,
    IwAObject_TYPE = 2,
    IwAttribute_TYPE = 3,
    IwCurve_TYPE = 14000,
    IwBSplineCurve_TYPE = 14033,
    IwSurface_TYPE = 15000,
    IwBSplineSurface_TYPE = 15002,
    IwBrep_TYPE = 16000,
    IwBrepData_TYPE = 16100,
};

// Base of every kit object: knows its context and carries a serial number unique in the process, which
// identifies the object's current geometry (caches key on it).
class IwObject {
public:
    explicit IwObject(IwContext& context);
    IwObject(const IwObject& other);
    IwObject& operator=(const IwObject&) = delete;
    virtual ~IwObject();

    IwContext& GetContext() const { return *m_context; }
    uint64_t GetSerial() const { return m_serial; }

    virtual int GetType() const { return IwObject_TYPE; }
    virtual bool IsKindOf(int type) const { return type == IwObject_TYPE; }

    // Objects are made on a context: new (context) IwBrep(context).
    static void* operator new(std::size_t size, IwContext& context);
    static void operator delete(void* p, IwContext& context);
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

protected:
    // Gives the object a new serial after its geometry or topology changed.
    void Touch();

private:
    IwContext* m_context;
    uint64_t m_serial;
};

class IwAObject;

// Attribute behaviour as stored with an attribute (kept, not interpreted by the kit).
using IwAttributeBehaviorType = int32_t;

// An attribute: an ID, a behaviour and arrays of longs, doubles and characters. It is shared by the
// objects that carry it and by attribute tables, and lives while any of them holds it.
class IwAttribute : public IwObject {
public:
    static IwAttribute* CreateAttribute(IwContext& context, uint32_t id, IwAttributeBehaviorType behaviour,
                                        std::vector<int32_t> longs, std::vector<double> doubles,
                                        std::vector<char> chars);

    uint32_t GetID() const { return m_id; }
    IwAttributeBehaviorType GetBehavior() const { return m_behaviour; }
    const std::vector<int32_t>& GetLongElements() const { return m_longs; }
    const std::vector<double>& GetDoubleElements() const { return m_doubles; }
    const std::vector<char>& GetCharacterElements() const { return m_chars; }
    // The objects that carry this attribute.
    const std::vector<IwAObject*>& GetUsers() const { return m_users; }

    void AddRef() { ++m_references; }
    // Drops one reference; the attribute deletes itself with the last one.
    void Release();

    int GetType() const override { return IwAttribute_TYPE; }
    bool IsKindOf(int type) const override { return type == IwAttribute_TYPE || IwObject::IsKindOf(type); }

private:
    friend class IwAObject;
    IwAttribute(IwContext& context, uint32_t id, IwAttributeBehaviorType behaviour);
    ~IwAttribute() override = default;

    uint32_t m_id;
    IwAttributeBehaviorType m_behaviour;
    std::vector<int32_t> m_longs;
    std::vector<double> m_doubles;
    std::vector<char> m_chars;
    std::vector<IwAObject*> m_users;
    long m_references = 0;
};

// A kit object that can carry attributes.
class IwAObject : public IwObject {
public:
    explicit IwAObject(IwContext& context) : IwObject(context) {}
    // A copy carries the same attributes.
    IwAObject(const IwAObject& other);
    ~IwAObject() override;

    IwStatus AddAttribute(IwAttribute* attribute);
    IwStatus RemoveAttribute(IwAttribute* attribute);
    const std::vector<IwAttribute*>& GetAttributes() const { return m_attributes; }

    int GetType() const override { return IwAObject_TYPE; }
    bool IsKindOf(int type) const override { return type == IwAObject_TYPE || IwObject::IsKindOf(type); }

private:
    std::vector<IwAttribute*> m_attributes;
};
