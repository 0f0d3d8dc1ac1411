// The in-memory preference store every app-side suite uses must answer as the desktop's
// QSettings store does, quirks included.
#include "host/plugins/plugin_entries.h"
#include "tests/support/in_memory_preference_store.h"
#include "tests/support/run_task.h"
#include "toolkit/platform/platform_service_error.h"
#include "toolkit/platform/preference_store.h"
#include "toolkit/plugin_registry.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

using namespace veltora;
using test::runTask;

namespace {

// Both readings of one key. The defaulted comparison tells an absent value from an empty one: no
// list and an empty list are unequal.
struct Answers {
    std::optional<QString> text;
    std::optional<QStringList> list;
    friend bool operator==(const Answers&, const Answers&) = default;
};

void PrintTo(const Answers& answers, std::ostream* out) {
    *out << "text " << (answers.text ? '"' + answers.text->toStdString() + '"' : "none") << ", list ";
    *out << (answers.list ? '[' + answers.list->join("|").toStdString() + ']' : "none");
}

// Braced initialisers run left to right, so the text is read before the list. Each store is asked
// for both types whatever was stored, which compares mismatched reads too.
Answers answersFor(toolkit::PreferenceStore& store, const QString& key) {
    return {runTask(store.getString(key)), runTask(store.getStringList(key))};
}

// One named change, applied unaltered to either store through the common interface.
struct Step {
    const char* name;
    std::function<QCoro::Task<void>(toolkit::PreferenceStore&)> change;
};

const QString kKey = QStringLiteral("token.contract");

// The first entry must stay the one that changes nothing, since the failing-save test skips it by
// position.
const std::vector<Step> kSteps{
    {"nothing stored", [](toolkit::PreferenceStore&) -> QCoro::Task<void> { co_return; }},
    {"text", [](toolkit::PreferenceStore& s) { return s.setString(kKey, "dark"); }},
    {"empty text", [](toolkit::PreferenceStore& s) { return s.setString(kKey, ""); }},
    {"one-item list", [](toolkit::PreferenceStore& s) { return s.setStringList(kKey, {"author-1"}); }},
    {"two-item list",
     [](toolkit::PreferenceStore& s) {
         // A comma separates list items in the INI text of QSettings, so "a,1" shows whether two
         // items come back as two and not three. The bytes e2 9c 93 are a check mark in UTF-8.
         return s.setStringList(kKey, {"a,1", "b \xe2\x9c\x93"});
     }},
    {"empty list", [](toolkit::PreferenceStore& s) { return s.setStringList(kKey, {}); }},
    {"text then removed",
     [](toolkit::PreferenceStore& s) -> QCoro::Task<void> {
         // The text is fully set before the removal starts. If setting throws, the removal is
         // never reached and the error goes to the caller.
         auto setting = s.setString(kKey, "light");
         co_await std::move(setting);
         auto removing = s.remove(kKey);
         co_await std::move(removing);
     }},
};

class PreferenceStoreContract : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        // The two names and the path decide which file a default QSettings opens. They are set
        // before the plugin is registered because setPath does not affect QSettings objects that
        // already exist.
        QCoreApplication::setOrganizationName(QStringLiteral("veltora-contract"));
        QCoreApplication::setApplicationName(QStringLiteral("preferences"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        toolkit::PlatformServices services;
        toolkit::PluginRegistrar registrar(nullptr, nullptr, &services);
        host::registerPreferenceStorePlugin(registrar);
        ASSERT_NE(services.preferenceStore, nullptr);
        // The pointer is used after services and registrar have ended with SetUp, so the store
        // must not depend on either for its lifetime.
        desktop = services.preferenceStore;
    }

    QTemporaryDir settingsDir;
    toolkit::PreferenceStore* desktop{nullptr};
};

TEST_F(PreferenceStoreContract, FakeAnswersAsTheDesktopStore) {
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.name);
        // Each step starts from an absent key on both sides: removed here, and never written in
        // the new fake.
        runTask(desktop->remove(kKey));
        test::InMemoryPreferenceStore fake;
        runTask(step.change(*desktop));
        runTask(step.change(fake));
        EXPECT_EQ(answersFor(fake, kKey), answersFor(*desktop, kKey));
    }
}

// A file the store cannot write (here a folder in its place, which stops root too) fails every
// change loudly instead of applying it until the next start.
TEST_F(PreferenceStoreContract, AChangeThatCannotBeSavedFails) {
    // Done before the first change, while no file sits at that path, as mkpath fails over an
    // existing file.
    ASSERT_TRUE(QDir().mkpath(QSettings().fileName()));
    // Leaves out "nothing stored", which succeeds without saving and would be reported as looking
    // saved.
    const std::vector<Step> changes(kSteps.begin() + 1, kSteps.end());
    for (const Step& step : changes) {
        try {
            runTask(step.change(*desktop));
            ADD_FAILURE() << step.name << " looked saved";
        } catch (const toolkit::PlatformServiceError& error) {
            EXPECT_EQ(error.code(), QStringLiteral("preferences_not_saved")) << step.name;
        }
    }
}

TEST_F(PreferenceStoreContract, DesktopValuesSurviveANewStoreObject) {
    runTask(desktop->setStringList(kKey, {"x", "y"}));
    // Reads the key without going through the store, so the list must lie under exactly kKey, with
    // no prefix, and in a form QSettings turns back into a string list.
    QSettings reread;
    EXPECT_EQ(reread.value(kKey).toStringList(), (QStringList{"x", "y"}));
}

}  // namespace
