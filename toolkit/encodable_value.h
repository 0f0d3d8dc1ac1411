#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace veltora::toolkit {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// The value type of the standard message codec: what may cross between the App library and the host.
class EncodableValue {
public:
    using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, QString, QByteArray,
                                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>,
                                 EncodableList, EncodableMap, std::vector<float>>;

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool v) : m_value(v) {}
    EncodableValue(int32_t v) : m_value(v) {}
    EncodableValue(int64_t v) : m_value(v) {}
    EncodableValue(double v) : m_value(v) {}
    EncodableValue(const char* v) : m_value(QString::fromUtf8(v)) {}
    EncodableValue(QString v) : m_value(std::move(v)) {}
    EncodableValue(QByteArray v) : m_value(std::move(v)) {}
    EncodableValue(std::vector<int32_t> v) : m_value(std::move(v)) {}
    EncodableValue(std::vector<int64_t> v) : m_value(std::move(v)) {}
    EncodableValue(std::vector<double> v) : m_value(std::move(v)) {}
    EncodableValue(std::vector<float> v) : m_value(std::move(v)) {}
    EncodableValue(EncodableList v) : m_value(std::move(v)) {}
    EncodableValue(EncodableMap v) : m_value(std::move(v)) {}

    const Variant& variant() const { return m_value; }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(m_value);
    }
    template <typename T>
    const T& get() const {
        return std::get<T>(m_value);
    }
    template <typename T>
    const T* getIf() const {
        return std::get_if<T>(&m_value);
    }

    // Integers of either width, as the codec picks the narrower one when it fits.
    std::optional<int64_t> toInteger() const;
    // A map entry by text key, or nullptr when this is not a map or has no such key.
    const EncodableValue* find(const QString& key) const;

    friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
        return a.m_value == b.m_value;
    }
    friend bool operator<(const EncodableValue& a, const EncodableValue& b) { return a.m_value < b.m_value; }

private:
    Variant m_value;
};

}  // namespace veltora::toolkit
