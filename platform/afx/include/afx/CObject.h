#pragma once
// CObject and its run-time class: the class record an archive stores by name and schema, and the
// process-wide registry that finds a class by the name read from a file.
//
//   // Dib.h                                 // Dib.cpp
//   class CDib : public CObject {            IMPLEMENT_SERIAL(CDib, CObject, 0)
//       DECLARE_SERIAL(CDib)
//   public:
//       CDib();                              // needs a default constructor
//       void Serialize(CArchive& ar) override;
//   };
//
// DECLARE_SERIAL also declares `CArchive& operator>>(CArchive&, CDib*&)`, which reads an object
// reference that must be a CDib (or derived) and raises CArchiveException otherwise.

#include "afx/Types.h"

#include <string_view>

class CArchive;
class CObject;

struct CRuntimeClass {
    static constexpr WORD kNotSerializable = 0xFFFF;

    const char* m_lpszClassName;
    WORD m_wSchema;                    // kNotSerializable for classes an archive cannot create
    CObject* (*m_pfnCreateObject)();   // null when the class cannot be created by name
    const CRuntimeClass* m_pBaseClass; // null for CObject

    // A new object of this class, or null when the class has no factory.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    bool IsSerializable() const { return m_wSchema != kNotSerializable && m_pfnCreateObject != nullptr; }

    // The registered class of that name (names compare exactly), or null.
    static const CRuntimeClass* FromName(std::string_view name);
    // Adds a class to the registry; a second class under a name already taken is ignored.
    static void Register(const CRuntimeClass* runtimeClass);
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* runtimeClass) const;
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

namespace afx {
// Registers a class during static initialisation (used by IMPLEMENT_SERIAL).
struct ClassRegistration {
    explicit ClassRegistration(const CRuntimeClass* runtimeClass) { CRuntimeClass::Register(runtimeClass); }
};
} // namespace afx

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_SERIAL(class_name)                                                                           \
public:                                                                                                      \
    static const CRuntimeClass class##class_name;                                                            \
    const CRuntimeClass* GetRuntimeClass() const override;                                                   \
    static CObject* CreateObject();                                                                          \
    friend CArchive& operator>>(CArchive& ar, class_name*& object);

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                                \
    CObject* class_name::CreateObject() {                                                                    \
        return new class_name;                                                                               \
    }                                                                                                        \
    const CRuntimeClass class_name::class##class_name = {                                                    \
        #class_name, static_cast<WORD>(schema), &class_name::CreateObject, RUNTIME_CLASS(base_class_name)};  \
    const CRuntimeClass* class_name::GetRuntimeClass() const {                                               \
        return RUNTIME_CLASS(class_name);                                                                    \
    }                                                                                                        \
    static const afx::ClassRegistration class_name##Registration(RUNTIME_CLASS(class_name));                 \
    [[maybe_unused]] CArchive& operator>>(CArchive& ar, class_name*& object) {                               \
        object = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                         \
        return ar;                                                                                           \
    }
