#include "app/design_system/veltora_style.h"

#include "app/design_system/veltora_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>

namespace veltora {

namespace {

constexpr int kIndicatorSize = 20;
constexpr qreal kIndicatorRadius = 6;
constexpr qreal kFocusRingWidth = 2;

}  // namespace

namespace {

// The style sheet gives a field's placeholder its text colour at half strength, which reads at
// about 3.3 : 1; the theme's placeholder colour reads at 4.5 : 1 or more. The sheet sets the
// palette after this style polished the field, so the colour is put back once it has.
void keepPlaceholderColour(QWidget* field) {
    QTimer::singleShot(0, field, [field] {
        const QColor wanted = currentVeltoraTheme().onSurfaceVariant;
        if (field->palette().color(QPalette::PlaceholderText) == wanted) {
            return;
        }
        QPalette palette = field->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::PlaceholderText, wanted);
        }
        field->setPalette(palette);
    });
}

}  // namespace

VeltoraStyle::VeltoraStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void VeltoraStyle::install() {
    if (!qobject_cast<VeltoraStyle*>(QApplication::style())) {
        QApplication::setStyle(new VeltoraStyle);
    }
}

namespace {

constexpr char kPlaceholderShown[] = "veltoraPlaceholderShown";
constexpr char kPlaceholderFollowed[] = "veltoraPlaceholderFollowed";

bool placeholderShown(const QComboBox* menu) {
    return menu->currentIndex() < 0 && !menu->placeholderText().isEmpty();
}

// A menu with nothing chosen shows its question in the placeholder colour, as a field does; the
// style sheet's text colour would make it read as a choice. The sheet picks the colour by a
// property, which it reads again only on a repolish.
void followPlaceholder(QComboBox* menu) {
    menu->setProperty(kPlaceholderShown, placeholderShown(menu));
    if (menu->property(kPlaceholderFollowed).toBool()) {
        return;
    }
    menu->setProperty(kPlaceholderFollowed, true);
    QObject::connect(menu, &QComboBox::currentIndexChanged, menu, [menu] {
        if (menu->property(kPlaceholderShown).toBool() != placeholderShown(menu)) {
            menu->style()->unpolish(menu);
            menu->style()->polish(menu);
        }
    });
}

}  // namespace

void VeltoraStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A scroll area is a frame, not a control: as a Tab stop it is an unnamed filler for a
    // reader; focus on the controls inside still scrolls them into view.
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        area->setFocusPolicy(Qt::NoFocus);
    }
    if (auto* menu = qobject_cast<QComboBox*>(widget)) {
        followPlaceholder(menu);
    }
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractScrollArea*>(widget)) {
        keepPlaceholderColour(widget);
    }
    auto* button = qobject_cast<QPushButton*>(widget);
    auto* row = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
    if (row && row->buttonRole(button) == QDialogButtonBox::AcceptRole &&
        !button->property("veltoraButton").isValid()) {
        button->setProperty("veltoraButton", "filled");
    }
}

int VeltoraStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return kIndicatorSize;
        case PM_CheckBoxLabelSpacing:
            return 10;
        case PM_ButtonDefaultIndicator:
            // The default button is told by its fill, not by a frame that shrinks it inside its box.
            return 0;
        case PM_LayoutLeftMargin:
        case PM_LayoutTopMargin:
        case PM_LayoutRightMargin:
        case PM_LayoutBottomMargin:
            // A dialog's own layout: the theme's room, not the platform's 9 to 11 units.
            if (qobject_cast<const QDialog*>(widget)) {
                return kDialogMargin;
            }
            return QProxyStyle::pixelMetric(metric, option, widget);
        case PM_LayoutVerticalSpacing:
            if (qobject_cast<const QDialog*>(widget)) {
                return kDialogSpacing;
            }
            return QProxyStyle::pixelMetric(metric, option, widget);
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void VeltoraStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    const VeltoraTheme& theme = currentVeltoraTheme();
    switch (element) {
        case PE_IndicatorCheckBox: {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
            const bool enabled = option->state & State_Enabled;
            const bool checked = option->state & (State_On | State_NoChange);
            QColor edge = checked ? theme.primary : theme.outline;
            if (!enabled) {
                edge.setAlphaF(0.38f);
            }
            if (checked) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(edge);
                painter->drawRoundedRect(box, kIndicatorRadius, kIndicatorRadius);
                QPainterPath mark;
                if (option->state & State_NoChange) {
                    mark.moveTo(box.left() + box.width() * 0.25, box.center().y());
                    mark.lineTo(box.right() - box.width() * 0.25, box.center().y());
                } else {
                    mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
                    mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.70);
                    mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.32);
                }
                painter->setPen(QPen(theme.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(mark);
            } else {
                painter->setPen(QPen(edge, 2));
                painter->setBrush(theme.cardFill);
                painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kIndicatorRadius,
                                         kIndicatorRadius);
            }
            painter->restore();
            return;
        }
        case PE_FrameFocusRect: {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(theme.focusRing, kFocusRingWidth));
            painter->setBrush(Qt::NoBrush);
            const QRectF ring = QRectF(option->rect).adjusted(1, 1, -1, -1);
            painter->drawRoundedRect(ring, 6, 6);
            painter->restore();
            return;
        }
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

}  // namespace veltora
