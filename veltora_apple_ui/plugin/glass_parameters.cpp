/*
 * Reads typed values out of a decoded parameter map. The readers that take a key share one lookup
 * and answer nullopt both for a missing key and for a value of the wrong type, so a caller cannot
 * tell the two apart. Results are returned by value and stay usable after the map is gone.
 */
#include "veltora_apple_ui/plugin/glass_parameters.h"

namespace veltora::host {

using toolkit::EncodableList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

// The pointer leads into the map itself, so it holds only while that entry exists. Null means the
// key is absent; a value of any type comes back non-null, which leaves the type check to the
// caller.
const EncodableValue* lookup(const EncodableMap& map, const char* key) {
    auto it = map.find(EncodableValue(QString::fromUtf8(key)));
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<EncodableMap> textKeyedMap(const EncodableValue& value) {
    const auto* map = value.getIf<EncodableMap>();
    if (!map) {
        return std::nullopt;
    }
    // An empty map passes this loop and comes back as an empty map, not as nullopt.
    for (const auto& [key, _] : *map) {
        if (!key.is<QString>()) {
            return std::nullopt;
        }
    }
    return *map;
}

std::optional<QString> textParameter(const EncodableMap& map, const char* key) {
    const EncodableValue* v = lookup(map, key);
    if (!v || !v->is<QString>()) {
        return std::nullopt;
    }
    return v->get<QString>();
}

std::optional<bool> boolParameter(const EncodableMap& map, const char* key) {
    const EncodableValue* v = lookup(map, key);
    if (!v || !v->is<bool>()) {
        return std::nullopt;
    }
    return v->get<bool>();
}

std::optional<int64_t> integerParameter(const EncodableMap& map, const char* key) {
    const EncodableValue* v = lookup(map, key);
    return v ? v->toInteger() : std::nullopt;
}

std::optional<double> numberParameter(const EncodableMap& map, const char* key) {
    const EncodableValue* v = lookup(map, key);
    if (!v) {
        return std::nullopt;
    }
    // A stored 2.5 returns here; a stored integer 3 falls through and becomes 3.0. Integers beyond
    // 2^53 may be rounded.
    if (const auto* d = v->getIf<double>()) {
        return *d;
    }
    if (const auto i = v->toInteger()) {
        return double(*i);
    }
    return std::nullopt;
}

std::optional<QStringList> textListParameter(const EncodableMap& map, const char* key) {
    const EncodableValue* v = lookup(map, key);
    const auto* list = v ? v->getIf<EncodableList>() : nullptr;
    if (!list) {
        return std::nullopt;
    }
    QStringList texts;
    // A list of "a" and 5 gives nullopt, not a list of "a"; an empty list gives an empty result.
    for (const EncodableValue& entry : *list) {
        const auto* text = entry.getIf<QString>();
        if (!text) {
            return std::nullopt;
        }
        texts.append(*text);
    }
    return texts;
}

std::optional<QHash<QString, QString>> textMapParameter(const EncodableMap& map, const char* key) {
    const EncodableValue* v = lookup(map, key);
    const auto* inner = v ? v->getIf<EncodableMap>() : nullptr;
    if (!inner) {
        return std::nullopt;
    }
    QHash<QString, QString> texts;
    for (const auto& [k, value] : *inner) {
        if (!k.is<QString>() || !value.is<QString>()) {
            return std::nullopt;
        }
        texts.insert(k.get<QString>(), value.get<QString>());
    }
    return texts;
}

}  // namespace veltora::host
