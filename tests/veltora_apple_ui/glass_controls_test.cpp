/*
 * Exercises the host-side glass widget in its three modes: plain surface, navigation buttons and
 * browser bar. Parameters come in as an encodable map, at creation and with each update call, and
 * user actions go out as method calls on a channel belonging to that one view. The harness creates
 * the views, owns them and numbers them in order of creation; h.call plays the app asking the
 * host, and h.listen collects what the host sends. Outgoing messages arrive on a later turn, so
 * the loop is spun before the collected ones are read.
 */
#include "tests/veltora_apple_ui/glass_harness.h"
#include "veltora_apple_ui/plugin/browser_download_indicator.h"
#include "veltora_apple_ui/plugin/glass_button.h"
#include "veltora_apple_ui/plugin/glass_panel.h"
#include "veltora_apple_ui/plugin/glass_parameters.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace veltora;
using namespace veltora::host;
using test::GlassHarness;
using test::parameters;
using test::textList;
using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

// Builds browser-bar parameters; an extra with a key already in the map overwrites it, so each
// test names only what differs from the defaults.
EncodableValue browser(std::initializer_list<std::pair<const char*, EncodableValue>> extra = {}) {
    EncodableMap map{{EncodableValue("mode"), EncodableValue("browser")}};
    for (const auto& [k, v] : extra) {
        map[EncodableValue(k)] = v;
    }
    return EncodableValue(map);
}

// `labels` is a plain encodable value and not a list of texts, so tests can also pass lists of
// mixed content.
EncodableValue navigation(EncodableValue labels,
                          std::initializer_list<std::pair<const char*, EncodableValue>> extra = {}) {
    EncodableMap map{{EncodableValue("mode"), EncodableValue("navigation")},
                     {EncodableValue("labels"), labels}};
    for (const auto& [k, v] : extra) {
        map[EncodableValue(k)] = v;
    }
    return EncodableValue(map);
}

TEST(GlassProtocol, CreationWithoutAMapGivesASurfaceWithRadius24) {
    GlassHarness h;
    // No arguments, a list instead of a map, and a map with a number as its key. The last is
    // dropped whole, so the value "browser" in it does not select that mode.
    const std::optional<EncodableValue> cases[] = {
        std::nullopt,
        EncodableValue(textList({"navigation"})),
        EncodableValue(EncodableMap{{EncodableValue(int32_t(1)), EncodableValue("browser")}}),
    };
    for (const auto& params : cases) {
        GlassControls* view = h.create(params);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->mode(), GlassMode::Surface);
        EXPECT_TRUE(view->parameters().empty());
        ASSERT_EQ(view->glasses().size(), 1);
        EXPECT_EQ(view->glasses().first()->radius(), 24);
    }
    // A radius that is a number counts; one of the wrong type does not.
    EXPECT_EQ(h.create(parameters({{"radius", EncodableValue(int32_t(12))}}))->glasses().first()->radius(),
              12);
    EXPECT_EQ(h.create(parameters({{"radius", EncodableValue("12")}}))->glasses().first()->radius(), 24);
}

TEST(GlassProtocol, MethodsAndTheirAnswers) {
    GlassHarness h;
    GlassControls* nav = h.create(navigation(textList({"A"})));
    const int64_t id = h.idOf(0);

    EXPECT_EQ(h.call(id, glass::kRenderer), EncodableValue("SYSTEM_MATERIAL_FALLBACK"));
    // "editAddress" belongs to the browser bar only; unknown methods are not implemented.
    EXPECT_THROW(h.call(id, glass::kEditAddress), toolkit::MissingPluginException);
    EXPECT_THROW(h.call(id, "resize"), toolkit::MissingPluginException);

    // An update whose argument is no map is refused and keeps what the view had.
    const EncodableMap before = nav->parameters();
    // A malformed update is answered like an unknown method, so the caller sees the same exception
    // for both.
    EXPECT_THROW(h.call(id, glass::kUpdate, textList({"B"})), toolkit::MissingPluginException);
    EXPECT_EQ(nav->parameters(), before);
    EXPECT_EQ(nav->navigation()[0]->text(), "A");

    // An accepted update answers with null.
    EXPECT_TRUE(h.call(id, glass::kUpdate, navigation(textList({"B"}))).isNull());
    EXPECT_EQ(nav->navigation()[0]->text(), "B");
}

TEST(GlassProtocol, TwoViewsHearOnlyTheirOwnChannels) {
    GlassHarness h;
    GlassControls* first = h.create(navigation(textList({"one"})));
    GlassControls* second = h.create(navigation(textList({"two"})));
    ASSERT_NE(h.idOf(0), h.idOf(1));
    EXPECT_NE(GlassControls::channelName(h.idOf(0)), GlassControls::channelName(h.idOf(1)));
    // Pins the literal text, because both sides must arrive at the same name from the id alone.
    EXPECT_EQ(GlassControls::channelName(7), "net.veltora/apple-native-glass/7");

    h.call(h.idOf(1), glass::kUpdate, navigation(textList({"changed"})));
    EXPECT_EQ(first->navigation()[0]->text(), "one");
    EXPECT_EQ(second->navigation()[0]->text(), "changed");

    // Listening starts before the click so that the message is recorded, and on both channels so
    // that a stray one to the first view would show.
    auto& heardFirst = h.listen(h.idOf(0));
    auto& heardSecond = h.listen(h.idOf(1));
    second->navigation()[0]->click();
    test::spinEventLoop(std::chrono::milliseconds(5));
    EXPECT_TRUE(heardFirst.empty());
    ASSERT_EQ(heardSecond.size(), 1u);
    EXPECT_EQ(heardSecond[0].method, "selected");
    // The argument is the index of the clicked button within its own view.
    EXPECT_EQ(heardSecond[0].arguments.toInteger(), 0);
}

TEST(GlassProtocol, AFreedViewStopsListening) {
    GlassHarness h;
    h.create(navigation(textList({"A"})));
    const int64_t id = h.idOf(0);
    // The harness holds the owning pointers, so clearing them destroys the widget while the
    // messenger lives on and can be asked about the handler.
    h.views.clear();
    EXPECT_FALSE(h.engine.hostMessenger()->hasMessageHandler(GlassControls::channelName(id)));
}

TEST(GlassNavigation, ButtonsAreFixedAtCreationAndFollowUpdates) {
    GlassHarness h;
    GlassControls* view = h.create(
        navigation(textList({"a", "b", "c"}), {{"symbols", textList({"house", "shield", "no.such.symbol"})}}),
        {184, 400});
    ASSERT_EQ(view->navigation().size(), 3);
    EXPECT_TRUE(view->navigation()[0]->hasImage());
    EXPECT_FALSE(view->navigation()[2]->hasImage());  // an unknown symbol gives no image

    // The three labels at creation fix the number of buttons. Five labels fill the three that
    // exist and the last two are ignored; two labels leave the third button in place with its text
    // emptied.
    h.call(h.idOf(0), glass::kUpdate, navigation(textList({"1", "2", "3", "4", "5"})));
    ASSERT_EQ(view->navigation().size(), 3);
    EXPECT_EQ(view->navigation()[2]->text(), "3");

    h.call(h.idOf(0), glass::kUpdate, navigation(textList({"x", "y"})));
    EXPECT_EQ(view->navigation()[1]->text(), "y");
    EXPECT_EQ(view->navigation()[2]->text(), "");
    // Neither update sent "symbols", and an update replaces the parameters whole, so the images
    // from creation are gone as well.
    EXPECT_FALSE(view->navigation()[2]->hasImage());
}

TEST(GlassParameters, ListsAndMapsHoldingAnotherTypeCountAsAbsent) {
    const EncodableValue mixedList(
        toolkit::EncodableList{EncodableValue("a"), EncodableValue(int32_t(5)), EncodableValue("c")});
    const EncodableValue mixedMap(EncodableMap{{EncodableValue("address"), EncodableValue("Address")},
                                               {EncodableValue("back"), EncodableValue(int32_t(3))}});
    const EncodableValue numberKeyed(EncodableMap{{EncodableValue("address"), EncodableValue("Address")},
                                                  {EncodableValue(int32_t(1)), EncodableValue("Back")}});
    // One value with what each of the two readers must return for it; std::nullopt means that it
    // counts as absent, which differs from an empty list.
    struct Case {
        const char* what;
        EncodableValue value;
        std::optional<QStringList> list;
        std::optional<QHash<QString, QString>> map;
    };
    const Case cases[] = {
        {"texts", textList({"a", "b"}), QStringList{"a", "b"}, std::nullopt},
        {"empty list", EncodableValue(toolkit::EncodableList{}), QStringList{}, std::nullopt},
        {"a number among texts", mixedList, std::nullopt, std::nullopt},
        {"texts to texts", parameters({{"address", EncodableValue("Address")}}), std::nullopt,
         QHash<QString, QString>{{"address", "Address"}}},
        {"a number among the values", mixedMap, std::nullopt, std::nullopt},
        {"a number among the keys", numberKeyed, std::nullopt, std::nullopt},
        {"a text", EncodableValue("a"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both readers get every value, so a proper list also shows that the map reader refuses
        // it, and the other way round.
        const EncodableMap map{{EncodableValue("labels"), c.value}};
        EXPECT_EQ(textListParameter(map, "labels"), c.list) << c.what;
        EXPECT_EQ(textMapParameter(map, "labels"), c.map) << c.what;
    }

    // Through the views: no destinations from a mixed list, the default placeholder from a mixed map.
    GlassHarness h;
    EXPECT_TRUE(h.create(navigation(mixedList))->navigation().isEmpty());
    GlassControls* bar = h.create(browser({{"labels", mixedMap}}));
    // The "address" entry is itself a valid text, but the number under "back" makes the whole map
    // count as absent, so neither label is used.
    EXPECT_EQ(bar->host()->text(), "Search or enter URL");
    EXPECT_EQ(bar->back()->accessibleName(), "");
    GlassControls* column =
        h.create(navigation(textList({"a", "b"}), {{"symbols", textList({"house", "shield"})}}));
    // Id 2 belongs to the column: the mixed navigation view was created first and the browser bar
    // second. The texts "a" and "c" are not salvaged from the mixed list, so both buttons go
    // blank.
    h.call(h.idOf(2), glass::kUpdate, navigation(mixedList, {{"symbols", mixedList}}));
    for (GlassButton* button : column->navigation()) {
        EXPECT_EQ(button->text(), "");
        EXPECT_FALSE(button->hasImage());
    }
}

TEST(GlassNavigation, SelectionTintBackgroundAndAccessibilityValue) {
    struct Case {
        EncodableValue selectedIndex;
        int highlighted;  // -1: none
    };
    // Indexes of both integer widths are accepted. Index 7 with three buttons selects nothing and
    // is not pulled back to the last one, whereas the text "1" falls back to the default 0.
    const Case cases[] = {
        {EncodableValue(), 0},  // default 0
        {EncodableValue(int32_t(2)), 2},
        {EncodableValue(int64_t(7)), -1},  // past the end: none
        {EncodableValue("1"), 0},          // wrong type counts as absent
    };
    for (const Case& c : cases) {
        GlassHarness h;
        auto params = navigation(textList({"a", "b", "c"}));
        // A null case leaves the key out of the map altogether instead of sending a null value.
        if (!c.selectedIndex.isNull()) {
            // get is read into a copy, so the changed map has to be put back into `params`.
            auto map = params.get<EncodableMap>();
            map[EncodableValue("selectedIndex")] = c.selectedIndex;
            params = EncodableValue(map);
        }
        GlassControls* view = h.create(params, {184, 300});
        for (int i = 0; i < 3; ++i) {
            GlassButton* button = view->navigation()[i];
            // With -1 no index matches, so all three buttons must look unselected.
            const bool selected = i == c.highlighted;
            EXPECT_EQ(button->accessibleValue(), selected ? "1" : "0") << i;
            // Only a background that is not fully transparent is required; the exact colour is
            // left open.
            EXPECT_EQ(button->background().alpha() > 0, selected) << i;
            EXPECT_EQ(button->cornerRadius(), 18);
            // Asks through Qt's accessibility layer, as a screen reader would, since correct
            // getters on the widget alone do not prove that the values get there.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->text(QAccessible::Name), button->text());
            EXPECT_EQ(accessible->text(QAccessible::Value), selected ? "1" : "0");
            // A value a reader's bridge can carry: a number, through the value interface.
            ASSERT_NE(accessible->valueInterface(), nullptr) << i;
            EXPECT_EQ(accessible->valueInterface()->currentValue().toDouble(), selected ? 1.0 : 0.0) << i;
        }
        if (c.highlighted >= 0) {
            // The next button, wrapping from 2 to 0, is certain to be an unselected one to compare
            // with.
            EXPECT_NE(view->navigation()[c.highlighted]->tint(),
                      view->navigation()[(c.highlighted + 1) % 3]->tint());
        }
    }
}

TEST(GlassNavigation, LayoutOfRowsAndColumns) {
    GlassHarness h;
    GlassControls* column =
        h.create(navigation(textList({"a", "b", "c"}), {{"vertical", EncodableValue(true)}}), {184, 400});
    EXPECT_EQ(column->glasses().first()->geometry(), QRect(0, 0, 184, 400));
    // Buttons sit 8 from the sides, so 184 - 16 = 168 wide. The first starts at 16 and each
    // following one 60 lower, which puts the third at 136 and leaves 8 between buttons 52 high.
    EXPECT_EQ(column->navigation()[2]->geometry(), QRect(8, 16 + 120, 168, 52));
    EXPECT_EQ(column->navigation()[2]->symbolPlacement(), GlassButton::SymbolPlacement::Before);

    GlassControls* row = h.create(navigation(textList({"a", "b"})), {208, 60});
    // With a margin of 4 all round, 208 - 8 = 200 is shared by two buttons of 100, and the height
    // is 60 - 8 = 52.
    EXPECT_EQ(row->navigation()[1]->geometry(), QRect(4 + 100, 4, 100, 52));
    EXPECT_EQ(row->navigation()[1]->symbolPlacement(), GlassButton::SymbolPlacement::Above);
}

TEST(GlassSurface, LetsEveryClickThrough) {
    GlassHarness h;
    QWidget below;
    below.resize(200, 200);
    auto* target = new QPushButton(&below);
    target->setGeometry(0, 0, 200, 200);
    GlassControls* surface = h.create(std::nullopt, {200, 200});
    // The new parent owns the widget from here, so the harness must give up its own pointer, or it
    // would be deleted twice.
    surface->setParent(&below);
    h.views.back().release();  // now owned by `below`
    // The surface joined the parent after the button and therefore lies above it, covering it
    // fully. Finding the button at the centre shows that the surface is passed over.
    surface->setGeometry(0, 0, 200, 200);
    below.show();
    QSignalSpy clicked(target, &QPushButton::clicked);
    EXPECT_EQ(below.childAt(100, 100), target);
    QTest::mouseClick(below.childAt(100, 100), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

// `back`, `middle` and `tabs` are the three glasses in the view's coordinates; `menu`, `reload`
// and `host` lie inside the middle glass and count from its corner.
struct BrowserLayoutCase {
    int width;
    bool rtl;
    bool editing;
    QRect back, middle, tabs, menu, reload, host;
};

TEST(GlassBrowser, LayoutArithmetic) {
    // At width 300 the side glasses take 48 each, 2 from the edge, and gaps of 8 leave 300 - 116 =
    // 184 for the middle. In it, menu 44, reload 42 and margins of 2 leave 94 for the host. At 150
    // only 34 would remain, but the middle stays at 80; the host would get 80 - 90 = -10 and is
    // held at 0. Right to left swaps the outer glasses, and menu with reload, while the host keeps
    // its place.
    const BrowserLayoutCase cases[] = {
        {300,
         false,
         false,
         {2, 8, 48, 48},
         {58, 6, 184, 52},
         {250, 8, 48, 48},
         {2, 4, 44, 44},
         {140, 4, 42, 44},
         {46, 4, 94, 44}},
        {150,
         false,
         false,
         {2, 8, 48, 48},
         {58, 6, 80, 52},
         {100, 8, 48, 48},
         {2, 4, 44, 44},
         {36, 4, 42, 44},
         {46, 4, 0, 44}},
        {300,
         true,
         false,
         {250, 8, 48, 48},
         {58, 6, 184, 52},
         {2, 8, 48, 48},
         {138, 4, 44, 44},
         {2, 4, 42, 44},
         {46, 4, 94, 44}},
        {300, false, true, {}, {2, 6, 296, 52}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        GlassHarness h;
        GlassControls* view = h.create(browser({{"rtl", EncodableValue(c.rtl)}}), {c.width, 64});
        // isVisible is false for every child of a view that is not shown, so without this the
        // hidden-glass checks would pass for no reason.
        view->show();
        if (c.editing) {
            view->startAddressEditing();
            // While editing, the middle glass takes the full width less 2 on each side, 296, and
            // the field is inset by 16 on both sides of it. The remaining rectangles are not
            // checked, which is why that row leaves them empty.
            EXPECT_EQ(view->glasses()[1]->geometry(), c.middle);
            EXPECT_FALSE(view->glasses()[0]->isVisible());
            EXPECT_FALSE(view->glasses()[2]->isVisible());
            EXPECT_EQ(view->input()->geometry(), QRect(16, 14, 296 - 32, 30));
            continue;
        }
        SCOPED_TRACE(testing::Message() << c.width << " rtl=" << c.rtl);
        EXPECT_EQ(view->glasses()[0]->geometry(), c.back);
        EXPECT_EQ(view->glasses()[1]->geometry(), c.middle);
        EXPECT_EQ(view->glasses()[2]->geometry(), c.tabs);
        // The button fills its glass in both directions; right to left moves the glass and mirrors
        // the symbol.
        EXPECT_EQ(view->back()->geometry(), QRect(0, 0, 48, 48));
        EXPECT_EQ(view->back()->isSymbolMirrored(), c.rtl);
        EXPECT_EQ(view->menuButton()->geometry(), c.menu);
        EXPECT_EQ(view->downloadIndicator()->geometry(), QRect(0, 0, 44, 44));
        EXPECT_EQ(view->reload()->geometry(), c.reload);
        EXPECT_EQ(view->host()->geometry(), c.host);
    }
}

TEST(GlassBrowser, ShownHostAndPlaceholder) {
    struct Case {
        const char* url;
        bool withAddressLabel;
        const char* title;
    };
    const Case cases[] = {
        {"https://www.veltora.net/news", false, "veltora.net"},
        {"https://account.veltora.net/", false, "account.veltora.net"},
        {"https://wwwveltora.net/", false, "wwwveltora.net"},
        {"", false, "Search or enter URL"},
        {"", true, "Address"},
        {"not a url", true, "Address"},
    };
    for (const Case& c : cases) {
        GlassHarness h;
        EncodableMap labels;
        if (c.withAddressLabel) {
            labels[EncodableValue("address")] = EncodableValue("Address");
        }
        GlassControls* view =
            h.create(browser({{"url", EncodableValue(c.url)}, {"labels", EncodableValue(labels)}}));
        EXPECT_EQ(view->host()->text(), c.title) << c.url;
        // The shortening is for display only; the accessible value and the edit field keep the
        // full text.
        EXPECT_EQ(view->host()->accessibleValue(), c.url);
        // An address is no number: a reader hears it as the description, and no value interface
        // claims to hold it.
        QAccessibleInterface* host = QAccessible::queryAccessibleInterface(view->host());
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->valueInterface(), nullptr);
        EXPECT_EQ(host->text(QAccessible::Description), c.url);
        EXPECT_EQ(view->input()->text(), c.url);
    }
}

TEST(GlassBrowser, ControlsFollowTheParameters) {
    GlassHarness h;
    EncodableMap labels{{EncodableValue("menu"), EncodableValue("Menu")},
                        {EncodableValue("reload"), EncodableValue("Reload")},
                        {EncodableValue("back"), EncodableValue("Back")},
                        {EncodableValue("tabs"), EncodableValue("Tabs")}};
    GlassControls* view = h.create(browser({{"labels", EncodableValue(labels)}}));
    auto& heard = h.listen(h.idOf(0));
    EXPECT_EQ(view->reload()->symbol(), "arrow.clockwise");
    EXPECT_EQ(view->tabs()->text(), "1");
    EXPECT_EQ(view->menuButton()->symbol(), "line.3.horizontal");
    EXPECT_EQ(view->menuButton()->accessibleName(), "Menu");
    EXPECT_EQ(view->back()->accessibleName(), "Back");
    // isVisibleTo ignores that the view itself is never shown in this test; isVisible would be
    // false whatever the state.
    EXPECT_FALSE(view->downloadIndicator()->isVisibleTo(view));

    // The labels are sent again because an update replaces the whole map, and leaving them out
    // would drop the names.
    h.call(h.idOf(0), glass::kUpdate,
           browser({{"labels", EncodableValue(labels)},
                    {"loading", EncodableValue(true)},
                    {"tabCount", EncodableValue(int32_t(4))},
                    {"downloadState", EncodableValue(int32_t(2))},
                    {"downloadDescription", EncodableValue("1 download finished")}}));
    EXPECT_EQ(view->reload()->symbol(), "xmark");
    EXPECT_EQ(view->tabs()->text(), "4");
    // With a download state set, the indicator stands in for the menu image, and the button takes
    // the download description as its name.
    EXPECT_FALSE(view->menuButton()->hasImage());
    EXPECT_EQ(view->menuButton()->accessibleName(), "1 download finished");
    EXPECT_TRUE(view->downloadIndicator()->isVisibleTo(view));
    EXPECT_EQ(view->downloadIndicator()->state(), 2);

    // The same button sends "downloads" while a download state is set and "menu" after the update
    // that resets it. Reload sends "reload" even though it shows the xmark while loading.
    view->menuButton()->click();
    view->reload()->click();
    view->back()->click();
    view->tabs()->click();
    h.call(h.idOf(0), glass::kUpdate, browser({{"downloadState", EncodableValue("2")}}));  // wrong type: 0
    view->menuButton()->click();
    test::spinEventLoop(std::chrono::milliseconds(5));
    std::vector<QString> methods;
    for (const auto& m : heard) {
        methods.push_back(m.method);
    }
    EXPECT_EQ(methods, (std::vector<QString>{"downloads", "reload", "back", "tabs", "menu"}));
}

TEST(GlassBrowser, AddressEditing) {
    GlassHarness h;
    QWidget window;
    GlassControls* view = h.create(browser({{"url", EncodableValue("https://veltora.net/a")}}));
    // The view moves into a window that can be activated, as keyboard focus needs one. The window
    // then owns it, so the harness lets go of its pointer.
    view->setParent(&window);
    h.views.back().release();
    window.resize(320, 80);
    window.show();
    window.activateWindow();
    auto& heard = h.listen(h.idOf(0));
    QSignalSpy focus(view, &GlassControls::addressFocusReported);

    // Started by the message; the focus step runs on a later turn.
    h.call(h.idOf(0), glass::kEditAddress);
    EXPECT_TRUE(view->isEditingAddress());
    EXPECT_FALSE(view->host()->isVisibleTo(view));
    EXPECT_FALSE(view->menuButton()->isVisibleTo(view));
    EXPECT_TRUE(view->input()->isVisibleTo(view));
    // The count is looked at first because wait() reacts only to a new signal and would time out
    // if the report had already come during the call above.
    ASSERT_TRUE(focus.count() == 1 || focus.wait(1000));
    EXPECT_TRUE(focus.at(0).at(0).toBool());
    // The whole address is selected, so the first typed character replaces it.
    EXPECT_EQ(view->input()->selectedText(), "https://veltora.net/a");

    // Focus leaving before any typing keeps editing open; Escape ends it.
    QFocusEvent out(QEvent::FocusOut);
    // The event is sent straight to the field, which makes the loss of focus independent of the
    // window system.
    QCoreApplication::sendEvent(view->input(), &out);
    EXPECT_TRUE(view->isEditingAddress());
    QTest::keyClick(view->input(), Qt::Key_Escape);
    EXPECT_FALSE(view->isEditingAddress());
    EXPECT_TRUE(view->host()->isVisibleTo(view));

    // Typing, then Return: editing ends before "navigate" goes out with the typed text.
    view->host()->click();
    ASSERT_TRUE(focus.count() == 2 || focus.wait(1000));
    // The typed text stands alone afterwards because starting to edit selected the old address.
    QTest::keyClicks(view->input(), "veltora.com");
    EXPECT_TRUE(view->textEditingStarted());
    QTest::keyClick(view->input(), Qt::Key_Return);
    EXPECT_FALSE(view->isEditingAddress());
    // Editing has already ended at this point, while the message still needs a turn to arrive.
    test::spinEventLoop(std::chrono::milliseconds(5));
    // One message since listening began, so neither starting to edit nor Escape sent anything.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].method, "navigate");
    EXPECT_EQ(heard[0].arguments, EncodableValue("veltora.com"));
    // The field keeps the typed text until the next update.
    EXPECT_EQ(view->input()->text(), "veltora.com");
    h.call(h.idOf(0), glass::kUpdate, browser({{"url", EncodableValue("https://veltora.net/b")}}));
    EXPECT_EQ(view->input()->text(), "https://veltora.net/b");

    // Typing and then moving the focus away ends editing.
    view->startAddressEditing();
    ASSERT_TRUE(focus.count() == 3 || focus.wait(1000));
    // One character is enough: the same focus event that left editing open before any typing now
    // ends it.
    QTest::keyClicks(view->input(), "x");
    QCoreApplication::sendEvent(view->input(), &out);
    EXPECT_FALSE(view->isEditingAddress());
}

TEST(GlassBrowser, FocusRequestOfAViewGoneBeforeItsTurnDoesNothing) {
    GlassHarness h;
    GlassControls* view = h.create(browser());
    QSignalSpy focus(view, &GlassControls::addressFocusReported);
    view->startAddressEditing();
    // Destroys the view between the request and the turn on which its focus step would run. That
    // step must be dropped together with the view, or it would touch a deleted widget.
    h.views.clear();
    test::spinEventLoop(std::chrono::milliseconds(5));
    // The spy keeps its own record, so it can still be read after the view it watched is gone.
    EXPECT_EQ(focus.count(), 0);
}

}  // namespace
