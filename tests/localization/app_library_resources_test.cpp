#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>

namespace {

using namespace Qt::StringLiterals;

// The tables are a static library's resource; they reach the program only if the App library
// carries their registration with it.
TEST(AppLibraryResources, TablesComeWithTheAppLibrary) {
    const QString path = qEnvironmentVariable("VELTORA_TEST_APP_LIBRARY");
    ASSERT_FALSE(path.isEmpty()) << "VELTORA_TEST_APP_LIBRARY is not set";
    ASSERT_FALSE(QFile::exists(u":/veltora/localization/strings/en.json"_s));

    QLibrary library(path);
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    for (const QString& tag :
         {u"zh-CN"_s, u"zh-Hant"_s, u"en"_s, u"ja"_s, u"ko"_s, u"fr"_s, u"th"_s, u"de"_s}) {
        EXPECT_TRUE(QFile::exists(u":/veltora/localization/strings/"_s + tag + u".json"_s))
            << tag.toStdString();
    }
}

}  // namespace
