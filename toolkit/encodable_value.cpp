/*
 * Reads integers and text-keyed map entries out of a value; a value of another type gives an empty
 * optional or a null pointer instead of an exception.
 */
#include "encodable_value.h"

namespace veltora::toolkit {

std::optional<int64_t> EncodableValue::toInteger() const {
    if (const auto* v = getIf<int32_t>()) {
        return *v;
    }
    if (const auto* v = getIf<int64_t>()) {
        return *v;
    }
    return std::nullopt;
}

const EncodableValue* EncodableValue::find(const QString& key) const {
    const auto* map = getIf<EncodableMap>();
    if (!map) {
        return nullptr;
    }
    auto it = map->find(EncodableValue(key));
    return it == map->end() ? nullptr : &it->second;
}

}  // namespace veltora::toolkit
