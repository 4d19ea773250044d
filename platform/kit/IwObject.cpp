#include "kit/IwObject.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {
std::atomic<uint64_t> g_nextSerial{1};
}

IwObject::IwObject(IwContext& context) : m_context(&context), m_serial(g_nextSerial++) {
    ++m_context->m_objectCount;
}

IwObject::IwObject(const IwObject& other) : m_context(other.m_context), m_serial(g_nextSerial++) {
    ++m_context->m_objectCount;
}

IwObject::~IwObject() {
    --m_context->m_objectCount;
}

void IwObject::Touch() {
    m_serial = g_nextSerial++;
}

void* IwObject::operator new(std::size_t size, IwContext&) {
    return ::operator new(size);
}

void IwObject::operator delete(void* p, IwContext&) {
    ::operator delete(p);
}

void* IwObject::operator new(std::size_t size) {
    return ::operator new(size);
}

void IwObject::operator delete(void* p) {
    ::operator delete(p);
}

IwAttribute::IwAttribute(IwContext& context, uint32_t id, IwAttributeBehaviorType behaviour)
    : IwObject(context), m_id(id), m_behaviour(behaviour) {}

IwAttribute* IwAttribute::CreateAttribute(IwContext& context, uint32_t id, IwAttributeBehaviorType behaviour,
                                          std::vector<int32_t> longs, std::vector<double> doubles,
                                          std::vector<char> chars) {
    auto* attribute = new (context) IwAttribute(context, id, behaviour);
    attribute->m_longs = std::move(longs);
    attribute->m_doubles = std::move(doubles);
    attribute->m_chars = std::move(chars);
    return attribute;
}

void IwAttribute::Release() {
    if (--m_references <= 0) {
        delete this;
    }
}

IwAObject::IwAObject(const IwAObject& other) : IwObject(other) {
    for (IwAttribute* attribute : other.m_attributes) {
        AddAttribute(attribute);
    }
}

IwAObject::~IwAObject() {
    std::vector<IwAttribute*> attributes;
    attributes.swap(m_attributes);
    for (IwAttribute* attribute : attributes) {
        auto& users = attribute->m_users;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
        attribute->Release();
    }
}

IwStatus IwAObject::AddAttribute(IwAttribute* attribute) {
    if (attribute == nullptr) {
        return IW_ERR_GENERAL;
    }
    m_attributes.push_back(attribute);
    attribute->m_users.push_back(this);
    attribute->AddRef();
    return IW_SUCCESS;
}

IwStatus IwAObject::RemoveAttribute(IwAttribute* attribute) {
    auto it = std::find(m_attributes.begin(), m_attributes.end(), attribute);
    if (it == m_attributes.end()) {
        return IW_ERR_GENERAL;
    }
    m_attributes.erase(it);
    auto& users = attribute->m_users;
    auto user = std::find(users.begin(), users.end(), this);
    if (user != users.end()) {
        users.erase(user);
    }
    attribute->Release();
    return IW_SUCCESS;
}
