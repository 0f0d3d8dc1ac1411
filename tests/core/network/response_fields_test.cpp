#include "app/core/network/response_fields.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

namespace veltora {
namespace {

struct TextFormCase {
    const char* name;
    // The value as it stands in an answer; nullptr for a field the answer does not carry.
    const char* json;
    const char* expected;
};

class TextFormTest : public ::testing::TestWithParam<TextFormCase> {};

TEST_P(TextFormTest, WritesTheValueAsText) {
    const TextFormCase& row = GetParam();
    const QByteArray answer = row.json ? QByteArray(R"({"v":)") + row.json + "}" : QByteArray("{}");
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    ASSERT_TRUE(!row.json || object.contains(QStringLiteral("v"))) << answer.constData();
    EXPECT_EQ(response_fields::textForm(object.value(QStringLiteral("v"))), QString::fromUtf8(row.expected));
}

const TextFormCase kTextFormCases[] = {
    {"text", R"("pc-1 é")", "pc-1 é"},
    {"integer", "12345", "12345"},
    {"negativeInteger", "-7", "-7"},
    // Past 2^53 a double would round; the answer's digits must survive.
    {"integerBeyondDoublePrecision", "9007199254740993", "9007199254740993"},
    {"wholeFloat", "5.0", "5"},
    // Not 0.10000000000000001: a version 1.1 must read as the text "1.1".
    {"fraction", "0.1", "0.1"},
    {"version", "1.1", "1.1"},
    {"exponent", "1e300", "1e+300"},
    {"true", "true", "true"},
    {"false", "false", "false"},
    {"list", R"([1, "a", null])", R"([1,"a",null])"},
    {"object", R"({"k": {"n": 2}})", R"({"k":{"n":2}})"},
    {"null", "null", ""},
    {"missing", nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(ResponseFields, TextFormTest, ::testing::ValuesIn(kTextFormCases),
                         [](const ::testing::TestParamInfo<TextFormCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace veltora
