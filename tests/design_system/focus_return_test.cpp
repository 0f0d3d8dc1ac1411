#include "app/design_system/focus_return.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace veltora {
namespace {

// A page as the account pages are built: a field, the button that starts the work, one more control.
struct Page {
    Page() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(button);
        column->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        button->setFocus(Qt::TabFocusReason);
    }
    QWidget window;
    QLineEdit* field{new QLineEdit(&window)};
    QPushButton* button{new QPushButton(QStringLiteral("Sign in"), &window)};
    QPushButton* other{new QPushButton(QStringLiteral("Forgot password"), &window)};
};

// What happens between the button's disabling and its enabling again.
enum class Meanwhile { Nothing, UserMovedOn, PageChoseTheField, ButtonHidden };

class FocusReturnTest : public ::testing::TestWithParam<Meanwhile> {
protected:
    void SetUp() override { FocusReturn::install(); }
};

TEST_P(FocusReturnTest, APressedButtonGetsTheKeyboardBackOnlyIfNobodyMovedIt) {
    Page page;
    ASSERT_TRUE(page.button->hasFocus());
    page.button->setEnabled(false);
    ASSERT_FALSE(page.button->hasFocus());
    QWidget* expected = page.button;
    switch (GetParam()) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::UserMovedOn:
            page.field->setFocus(Qt::TabFocusReason);
            expected = page.field;
            break;
        case Meanwhile::PageChoseTheField:
            page.field->setFocus(Qt::OtherFocusReason);
            expected = page.field;
            break;
        case Meanwhile::ButtonHidden:
            page.button->hide();
            expected = QApplication::focusWidget();
            break;
    }
    page.button->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusReturnTest,
                         ::testing::Values(Meanwhile::Nothing, Meanwhile::UserMovedOn,
                                           Meanwhile::PageChoseTheField, Meanwhile::ButtonHidden));

// A page disables all its buttons in a row; the keyboard runs along them and comes back to the
// pressed one, not to the last one it passed.
TEST(FocusReturn, ButtonsDisabledOneAfterAnotherReturnTheKeyboardToThePressedOne) {
    FocusReturn::install();
    Page page;
    auto* third = new QPushButton(QStringLiteral("Create account"), &page.window);
    page.window.layout()->addWidget(third);
    page.button->setFocus(Qt::TabFocusReason);
    for (bool enabled : {false, true}) {
        for (QPushButton* button : {page.button, page.other, third}) {
            button->setEnabled(enabled);
        }
    }
    EXPECT_EQ(QApplication::focusWidget(), page.button);
}

// A disabled button that never had the keyboard takes nothing when it is enabled.
TEST(FocusReturn, AButtonThatDidNotHaveTheKeyboardTakesNothing) {
    FocusReturn::install();
    Page page;
    page.field->setFocus(Qt::TabFocusReason);
    page.other->setEnabled(false);
    page.other->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), page.field);
}

}  // namespace
}  // namespace veltora
