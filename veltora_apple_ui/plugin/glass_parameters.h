#pragma once

#include "toolkit/encodable_value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltora::host {

// Reading the glass parameter map: a value of the wrong type counts as absent.

// The value as a map whose keys are all texts, or none.
std::optional<toolkit::EncodableMap> textKeyedMap(const toolkit::EncodableValue& value);

std::optional<QString> textParameter(const toolkit::EncodableMap& map, const char* key);
std::optional<bool> boolParameter(const toolkit::EncodableMap& map, const char* key);
std::optional<int64_t> integerParameter(const toolkit::EncodableMap& map, const char* key);
// Integers count as numbers too.
std::optional<double> numberParameter(const toolkit::EncodableMap& map, const char* key);
// A list of texts only; one entry of another type makes the whole list absent.
std::optional<QStringList> textListParameter(const toolkit::EncodableMap& map, const char* key);
// A map of texts to texts only; one pair of another type makes the whole map absent.
std::optional<QHash<QString, QString>> textMapParameter(const toolkit::EncodableMap& map, const char* key);

}  // namespace veltora::host
