/*
 * Drives the app-side glass widgets against a host side in the same process and checks what
 * crosses the platform-view channel in both directions. Creation and messages complete on later
 * turns of the event loop, so a test acts, spins the loop and only then reads the native widget or
 * the recorded calls. Parameters travel to the host as one encodable map, while clicks and
 * selections travel back as method calls on a channel named after the view's id. One test
 * registers a recording factory in place of the real controls to see the bare method names.
 */
#include "veltora_apple_ui/app/apple_glass_view.h"
#include "tests/veltora_apple_ui/glass_harness.h"
#include "veltora_apple_ui/app/apple_glass_navigation.h"
#include "veltora_apple_ui/plugin/glass_button.h"
#include "veltora_apple_ui/plugin/glass_panel.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QSignalSpy>

using namespace veltora;
using test::GlassHarness;
using test::spinEventLoop;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

// How long the event loop runs before a test reads results that arrive on later turns.
constexpr std::chrono::milliseconds kTurns{10};

QPalette paletteWithWindow(const QColor& window) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    return p;
}

// qobject_cast gives null for a null pointer and for a widget of another class, so callers assert
// the result before using it.
host::GlassControls* nativeOf(const AppleGlassView& view) {
    return qobject_cast<host::GlassControls*>(view.nativeView());
}

// A missing key and a value other than boolean true both read as false, so a false result does not
// prove that the key was sent.
bool boolParam(const EncodableMap& map, const char* key) {
    auto it = map.find(EncodableValue(key));
    return it != map.end() && it->second == EncodableValue(true);
}

TEST(AppleGlassView, SendsItsParametersWithDarkAndRtlAndUpdatesOnChange) {
    GlassHarness h;
    QWidget page;
    // The colour is set on the page only and reaches the view through Qt's palette inheritance.
    // This near-white window colour must yield "dark" false, and the near-black one further down
    // must yield true.
    page.setPalette(paletteWithWindow(QColor(0xF4, 0xF6, 0xFA)));
    std::vector<QString> calls;
    auto* view = new AppleGlassView(
        h.engine.platformViews(), h.engine.appMessenger(),
        EncodableMap{{EncodableValue("mode"), EncodableValue("navigation")},
                     {EncodableValue("labels"), test::textList({"A"})}},
        [&](const QString& method, const EncodableValue&) { calls.push_back(method); }, &page);
    EXPECT_FALSE(view->hasChannel());  // until the host reports the view
    // The spy has to be connected before the loop spins, or it would miss the one creation signal.
    QSignalSpy created(view, &AppleGlassView::created);
    spinEventLoop(kTurns);
    ASSERT_EQ(created.count(), 1);
    // The pointer is fetched once and read after every later change, so the test relies on updates
    // altering this widget in place instead of replacing it.
    host::GlassControls* native = nativeOf(*view);
    ASSERT_NE(native, nullptr);
    EXPECT_FALSE(boolParam(native->parameters(), "dark"));
    // Presence is checked by count because boolParam would answer false for a missing key too.
    EXPECT_TRUE(native->parameters().count(EncodableValue("rtl")));

    // Dark theme, then right to left: each goes out as an update.
    page.setPalette(paletteWithWindow(QColor(0x08, 0x0A, 0x0F)));
    spinEventLoop(kTurns);
    EXPECT_TRUE(boolParam(native->parameters(), "dark"));
    page.setLayoutDirection(Qt::RightToLeft);
    spinEventLoop(kTurns);
    EXPECT_TRUE(boolParam(native->parameters(), "rtl"));

    // New parameters are sent whole.
    view->setParameters(EncodableMap{{EncodableValue("mode"), EncodableValue("navigation")},
                                     {EncodableValue("labels"), test::textList({"B"})}});
    spinEventLoop(kTurns);
    EXPECT_EQ(native->navigation()[0]->text(), "B");

    // Messages of the native view reach onCall.
    native->navigation()[0]->click();
    spinEventLoop(kTurns);
    EXPECT_EQ(calls, std::vector<QString>{"selected"});
}

TEST(AppleGlassView, TheFirstUpdateGoesOutRightAfterCreation) {
    GlassHarness h;
    // Listen on the host side in place of the plug-in to see every message the app side sends.
    struct Recorder final : toolkit::PlatformViewFactory {
        // Returns a plain widget, so the handler set here is what answers the app side, with
        // success for every method.
        QWidget* create(int64_t id, const EncodableValue&, QWidget* parent) override {
            auto channel =
                std::make_shared<toolkit::MethodChannel>(messenger, host::GlassControls::channelName(id));
            channel->setMethodCallHandler(
                [this](const toolkit::MethodCall& c, std::shared_ptr<toolkit::MethodResult> r) {
                    methods->push_back(c.method);
                    r->success();
                });
            // The vector keeps the channel alive after the return; the local pointer alone would
            // let it be destroyed.
            channels->push_back(channel);
            return new QWidget(parent);
        }
        toolkit::BinaryMessenger* messenger{};
        std::vector<QString>* methods{};
        std::vector<std::shared_ptr<toolkit::MethodChannel>>* channels{};
    };
    std::vector<QString> methods;
    std::vector<std::shared_ptr<toolkit::MethodChannel>> channels;
    auto recorder = std::make_unique<Recorder>();
    recorder->messenger = h.engine.hostMessenger();
    recorder->methods = &methods;
    recorder->channels = &channels;
    // Locals are destroyed in reverse order: the view declared below goes before this registry,
    // and the vectors that the factory points at outlive both.
    toolkit::PlatformViewRegistry registry;
    // The move hands the factory over and leaves `recorder` empty, so its pointers must be filled
    // in beforehand.
    registry.registerFactory(glass::kViewType, std::move(recorder));

    AppleGlassView view(&registry, h.engine.appMessenger(), {}, {});
    spinEventLoop(kTurns);
    // One update goes out even though the view was given an empty parameter map.
    EXPECT_EQ(methods, std::vector<QString>{"update"});
    // The same parameters again are no rebuild; an unchanged theme sends nothing.
    view.setParameters({});
    view.setPalette(view.palette());
    spinEventLoop(kTurns);
    EXPECT_EQ(methods.size(), 1u);
}

TEST(AppleGlassView, SurfaceLetsClicksThroughAndAGoneViewHearsNothing) {
    GlassHarness h;
    bool called = false;
    auto view =
        std::make_unique<AppleGlassView>(h.engine.platformViews(), h.engine.appMessenger(), EncodableMap{},
                                         [&](const QString&, const EncodableValue&) { called = true; });
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    spinEventLoop(kTurns);
    // The name is worked out while the view exists, since its id can no longer be asked for after
    // the reset.
    const QString channel = host::GlassControls::channelName(view->viewId());
    EXPECT_TRUE(h.engine.appMessenger()->hasMessageHandler(channel));
    view.reset();
    EXPECT_FALSE(h.engine.appMessenger()->hasMessageHandler(channel));
    EXPECT_FALSE(called);
}

TEST(AppleGlassNavigation, SelectedWithAnIntegerOnly) {
    GlassHarness h;
    std::vector<int> chosen;
    AppleGlassNavigation nav(
        h.engine.platformViews(), h.engine.appMessenger(), {"a", "b", "c"},
        {"house", "shield", "books.vertical"}, 0, [&](int i) { chosen.push_back(i); },
        GlassNavigationAxis::Vertical);
    EXPECT_EQ(nav.minimumWidth(), 184);
    EXPECT_EQ(nav.maximumWidth(), 184);
    spinEventLoop(kTurns);
    const int64_t id = nav.glassView()->viewId();
    // The channel name below is built from this id, so the test stops here if the view has none
    // yet.
    ASSERT_GE(id, 0);

    // The native view speaks on its channel; send as it would.
    toolkit::MethodChannel hostSide(h.engine.hostMessenger(), host::GlassControls::channelName(id));
    // Of these four messages only the integer leads to a call. The text "1" and the boolean true
    // are dropped and not converted to 1, and "back" is not a selection, so `chosen` ends as {2}.
    hostSide.sendMethod("selected", EncodableValue(int32_t(2)));
    hostSide.sendMethod("selected", EncodableValue("1"));
    hostSide.sendMethod("selected", EncodableValue(true));
    hostSide.sendMethod("back");
    spinEventLoop(kTurns);
    EXPECT_EQ(chosen, std::vector<int>{2});

    host::GlassControls* native = nativeOf(*nav.glassView());
    ASSERT_NE(native, nullptr);
    ASSERT_EQ(native->navigation().size(), 3);
    EXPECT_EQ(native->navigation()[1]->symbol(), "shield");
    nav.setDestinations({"x", "y", "z"}, {"house", "shield", "books.vertical"}, 1);
    spinEventLoop(kTurns);
    EXPECT_EQ(native->navigation()[0]->text(), "x");
    // The "1" is the mark of a selected button, not its index: setDestinations has moved the
    // selection from 0 to 1.
    EXPECT_EQ(native->navigation()[1]->accessibleValue(), "1");
    EXPECT_TRUE(native->parameters().count(EncodableValue("vertical")));
}

}  // namespace
