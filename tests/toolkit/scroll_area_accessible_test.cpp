#include "toolkit/scroll_area_accessible.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QGraphicsView>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

using namespace veltora::toolkit;

namespace {

class ScrollAreaAccessibleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installScrollAreaAccessible(); }
};

struct AreaCase {
    const char* kind;
    std::function<std::unique_ptr<QAbstractScrollArea>()> make;
};

std::unique_ptr<QAbstractScrollArea> scrollAreaWithContent() {
    auto area = std::make_unique<QScrollArea>();
    auto* content = new QWidget;
    content->setFixedSize(800, 800);
    area->setWidget(content);
    return area;
}

// A subclass Qt's factory knows by no name of its own: it reaches the scroll area's interface.
class DerivedScrollArea final : public QScrollArea {};

// A screen reader counts an area's children in one call and asks for each in the next ones. Its
// scroll bars hidden in between (the page under a new one, the page closing), the area has fewer
// children than counted: asking for one past the end answers none, and the program lives on.
TEST_F(ScrollAreaAccessibleTest, ChildrenCountedBeforeTheScrollBarsWentAreAnsweredWithNone) {
    const AreaCase cases[] = {
        {"QScrollArea", scrollAreaWithContent},
        {"a QScrollArea subclass",
         [] { return std::unique_ptr<QAbstractScrollArea>(new DerivedScrollArea); }},
        {"QGraphicsView", [] { return std::unique_ptr<QAbstractScrollArea>(new QGraphicsView); }},
    };
    for (const AreaCase& areaCase : cases) {
        SCOPED_TRACE(areaCase.kind);
        const std::unique_ptr<QAbstractScrollArea> area = areaCase.make();
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->resize(200, 200);
        area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(area.get());
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Client);
        // The viewport and the two scroll bars' containers, in that order.
        const int counted = iface->childCount();
        ASSERT_EQ(counted, 3);
        EXPECT_EQ(iface->child(0)->object(), area->viewport());
        EXPECT_EQ(iface->child(1)->object(), area->horizontalScrollBar()->parentWidget());
        EXPECT_EQ(iface->child(2)->object(), area->verticalScrollBar()->parentWidget());
        for (int i = 0; i < counted; ++i) {
            EXPECT_EQ(iface->indexOfChild(iface->child(i)), i);
        }

        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ASSERT_EQ(iface->childCount(), 1);
        for (int i = 1; i <= counted + 64; ++i) {
            EXPECT_EQ(iface->child(i), nullptr) << "child " << i;
        }
        EXPECT_EQ(iface->child(-1), nullptr);
        EXPECT_EQ(iface->child(0)->object(), area->viewport());
        const QPoint inViewport = area->viewport()->mapToGlobal(area->viewport()->rect().center());
        QAccessibleInterface* hit = iface->childAt(inViewport.x(), inViewport.y());
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->object(), area->viewport());
    }
}

// The scroll areas Qt knows better keep Qt's own interfaces: a text edit stays editable text, a
// list view a list.
TEST_F(ScrollAreaAccessibleTest, TextEditsAndItemViewsKeepQtsInterfaces) {
    QTextEdit edit;
    QListView list;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&edit)->role(), QAccessible::EditableText);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&list)->role(), QAccessible::List);
}

}  // namespace
