/*
 * Checks how a PlatformViewWidget gets its native view from a PlatformViewRegistry. The widget
 * names a view type and passes encoded parameters, the factory registered for that type builds the
 * child widget, and the id comes back once the event loop has run. Each test therefore spins the
 * loop before it looks at ids or views.
 */
#include "toolkit/platform_view_registry.h"
#include "tests/support/run_task.h"
#include "toolkit/platform_view_widget.h"
#include "toolkit/standard_message_codec.h"

#include <gtest/gtest.h>
#include <QLabel>

using namespace veltora::toolkit;
using veltora::test::spinEventLoop;

namespace {

class LabelFactory final : public PlatformViewFactory {
public:
    explicit LabelFactory(std::vector<EncodableValue>* seen) : m_seen(seen) {}
    QWidget* create(int64_t viewId, const EncodableValue& arguments, QWidget* parent) override {
        // Records the arguments as the factory receives them, already decoded from the widget's
        // bytes.
        m_seen->push_back(arguments);
        auto* label = new QLabel(QString::number(viewId), parent);
        label->setObjectName("native" + QString::number(viewId));
        return label;
    }

private:
    std::vector<EncodableValue>* m_seen;
};

TEST(PlatformViews, TwoViewsOfOneTypeGetTheirOwnIdsAndParameters) {
    PlatformViewRegistry registry;
    std::vector<EncodableValue> seen;
    registry.registerFactory("test/label", std::make_unique<LabelFactory>(&seen));

    const EncodableValue first(EncodableMap{{EncodableValue("mode"), EncodableValue("navigation")}});
    PlatformViewWidget a(&registry, "test/label", StandardMessageCodec::encode(first));
    PlatformViewWidget b(&registry, "test/label", {});
    std::vector<int64_t> created;
    // Connected before the loop turns, or the signal would be missed.
    QObject::connect(&a, &PlatformViewWidget::created, [&](int64_t id) { created.push_back(id); });
    QObject::connect(&b, &PlatformViewWidget::created, [&](int64_t id) { created.push_back(id); });
    EXPECT_EQ(a.viewId(), -1);  // learnt asynchronously
    spinEventLoop();

    ASSERT_EQ(created.size(), 2u);
    EXPECT_NE(a.viewId(), b.viewId());
    EXPECT_EQ(a.nativeView()->parentWidget(), &a);
    ASSERT_EQ(seen.size(), 2u);
    // The factory was called in the order in which the widgets were made, and the empty parameters
    // of the second arrive as a null value.
    EXPECT_EQ(seen[0], first);
    EXPECT_TRUE(seen[1].isNull());
}

TEST(PlatformViews, UnknownTypeCreatesNothingAndDisposedViewsAreFreed) {
    PlatformViewRegistry registry;
    std::vector<EncodableValue> seen;
    registry.registerFactory("test/label", std::make_unique<LabelFactory>(&seen));
    PlatformViewWidget unknown(&registry, "test/none", {});
    spinEventLoop();
    // With no factory for the type the id keeps its starting value of -1.
    EXPECT_EQ(unknown.viewId(), -1);

    int64_t id = -1;
    {
        // The inner scope destroys the widget, which must take its view out of the registry.
        PlatformViewWidget view(&registry, "test/label", {});
        spinEventLoop();
        id = view.viewId();
        ASSERT_GE(id, 0);
        EXPECT_NE(registry.view(id), nullptr);
    }
    EXPECT_EQ(registry.view(id), nullptr);
}

}  // namespace
