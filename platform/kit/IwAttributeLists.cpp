#include "kit/IwAttributeLists.h"

bool iwattr_ReadIndexList(IwStreamIn& in, IwAttributeIndexList& list) {
    list.reset();
    uint32_t count = 0;
    if (!in.ReadU32(count)) {
        return false;
    }
    if (count == 0) {
        return !in.text() || in.SkipRestOfLine();
    }
    if (!in.CheckCount(count, in.text() ? 2 : 4, "attribute index")) {
        return false;
    }
    if (in.options.attributes == nullptr) {
        return in.Fail(IW_ERR_GENERAL, "Attribute-index list without an attribute table\n");
    }
    IwTA<uint32_t> indices;
    indices.Reserve(in.Presize(count));
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t index = 0;
        if (!in.ReadU32(index)) {
            return false;
        }
        if (index >= IW_MAX_ATTRIBUTE_INDEX) {
            return in.Fail(IW_ERR_GENERAL, "Corrupt file - attribute index out of range\n");
        }
        indices.Add(index);
    }
    if (in.text() && !in.SkipRestOfLine()) {
        return false;
    }
    IwAttributeTable& table = *in.options.attributes;
    for (uint32_t index : indices) {
        if (static_cast<int>(index) >= table.GetSize()) {
            table.SetSize(static_cast<int>(index) + 1);
        }
        if (table[static_cast<int>(index)] == nullptr) {
            IwAttribute* placeholder =
                IwAttribute::CreateAttribute(in.context, IW_ATTRIBUTE_PLACEHOLDER_ID, 1, {}, {}, {});
            placeholder->AddRef();
            table[static_cast<int>(index)] = placeholder;
        }
    }
    list = std::move(indices);
    return true;
}

void iwattr_WriteIndexList(IwStreamOut& out, const IwAttributeIndexList& list) {
    const uint32_t count = list ? static_cast<uint32_t>(list->GetSize()) : 0;
    if (!out.text()) {
        out.U32(count);
        if (list) {
            for (uint32_t index : *list) {
                out.U32(index);
            }
        }
        return;
    }
    out.stream << "            " << count << ' ';
    if (list) {
        for (uint32_t index : *list) {
            out.stream << index << ' ';
        }
    }
    out.stream << '\n';
}

IwAttributeIndexList iwattr_CollectIndices(const IwAObject& object, IwAttributeTable& table) {
    if (object.GetAttributes().empty()) {
        return std::nullopt;
    }
    IwTA<uint32_t> indices;
    for (IwAttribute* attribute : object.GetAttributes()) {
        int index = table.Find(attribute);
        if (index < 0) {
            attribute->AddRef();
            index = table.Add(attribute);
        }
        indices.Add(static_cast<uint32_t>(index));
    }
    return indices;
}

bool iwattr_ReadAndAttach(IwStreamIn& in, IwAObject& object) {
    IwAttributeIndexList list;
    if (!iwattr_ReadIndexList(in, list)) {
        return false;
    }
    if (list) {
        for (uint32_t index : *list) {
            IwAttribute* attribute = (*in.options.attributes)[static_cast<int>(index)];
            if (attribute == nullptr) {
                return in.Fail(IW_ERR_ALLOCATION, "Attribute table entry is empty\n");
            }
            object.AddAttribute(attribute);
        }
    }
    return true;
}

void iwattr_ReleaseTable(IwAttributeTable& table) {
    for (IwAttribute* attribute : table) {
        if (attribute != nullptr) {
            attribute->Release();
        }
    }
    table.RemoveAll();
}
