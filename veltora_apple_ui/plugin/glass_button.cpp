/*
 * Draws a borderless button from a symbol, a title and a background, and tells screen readers
 * about it through an accessibility interface of its own. The setters store a value and ask for a
 * repaint or send an accessibility event; paintEvent then works out the whole look and the
 * placement from the stored values. The interface keeps no copy of the button's state but reads
 * the button at each query, so a setter must store the new value before it announces the change.
 */
#include "veltora_apple_ui/plugin/glass_button.h"

#include "symbols/system_symbol.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <optional>

namespace veltora::host {

namespace {

// Qt's own button interface is private; this one adds the value (selection state, full address).
// A numeric value (a tab's 1 or 0) is offered as a value a reader can read and hear change; a
// text value (an address) is the description, since the bridge's value is a number.
class GlassButtonAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GlassButtonAccessible(GlassButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // The value interface is offered only while the button's value parses as a number: "1" on a
    // tab qualifies, an address does not and falls through to the base class. The cast comes
    // before the conversion to void* because the value interface is a second base class and sits
    // at a different address in the object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && numericValue()) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return numericValue().value_or(0.0); }
    // Ignored on purpose in the interface's terms: a reader changes the selection through the
    // press action, not by writing a number.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

    // An empty value fails to parse as well, so a button that was never given a value counts as
    // having none, not as zero.
    std::optional<double> numericValue() const {
        bool numeric = false;
        const double value = static_cast<GlassButton*>(widget())->accessibleValue().toDouble(&numeric);
        return numeric ? std::optional<double>(value) : std::nullopt;
    }

    // Asked afresh at each query, because setTabOfSet is called after the button is constructed.
    QAccessible::Role role() const override {
        return static_cast<GlassButton*>(widget())->isTabOfSet() ? QAccessible::PageTab : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        auto* button = static_cast<GlassButton*>(widget());
        if (button->isTabOfSet()) {
            state.selectable = true;
            state.selected = button->isSelected();
        }
        return state;
    }

    QString text(QAccessible::Text t) const override {
        auto* button = static_cast<GlassButton*>(widget());
        switch (t) {
            case QAccessible::Name:
                return button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
            case QAccessible::Value:
                return button->accessibleValue();
            // An address is read as the description only when no explicit description was set; a
            // numeric value never lands here, so a tab is not read twice.
            case QAccessible::Description:
                if (!numericValue() && button->accessibleDescription().isEmpty()) {
                    return button->accessibleValue();
                }
                return QAccessibleWidget::text(t);
            default:
                return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // click() runs the same path as a mouse press and emits clicked, so the connected handlers
    // need no separate route for screen readers. A disabled button ignores it.
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            static_cast<GlassButton*>(widget())->click();
        }
    }
};

// Returning null for other classes lets Qt go on to its remaining factories. Qt takes ownership of
// the interface that is returned.
QAccessibleInterface* glassButtonAccessibleFactory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<GlassButton*>(object)) {
        return new GlassButtonAccessible(button);
    }
    return nullptr;
}

void installAccessibleFactoryOnce() {
    // The initialiser of a function-local static runs once per process, at the first button, so
    // the factory is in place before that button can be queried.
    static const bool installed = [] {
        QAccessible::installFactory(glassButtonAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The gap counts only for a symbol beside the title; a symbol above the title uses a fixed gap of
// 2 in paintEvent.
constexpr int kSymbolGap = 10;
constexpr int kSidePadding = 12;

}  // namespace

GlassButton::GlassButton(QWidget* parent) : QAbstractButton(parent) {
    installAccessibleFactoryOnce();
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key but not focused by a click, so the outline does not appear after
    // mouse use. GlassControls changes this policy on its navigation buttons.
    setFocusPolicy(Qt::TabFocus);
}

void GlassButton::setSymbol(const QString& name) {
    if (name == m_symbol) {
        return;
    }
    m_symbol = name;
    update();
}

bool GlassButton::hasImage() const {
    return hasSymbol(m_symbol);
}

void GlassButton::setSymbolPlacement(SymbolPlacement placement) {
    m_placement = placement;
    update();
}

void GlassButton::setSymbolSize(int pixels) {
    m_symbolSize = pixels;
    update();
}

void GlassButton::setTint(const QColor& color) {
    m_tint = color;
    update();
}

void GlassButton::setBackground(const QColor& color) {
    m_background = color;
    update();
}

void GlassButton::setCornerRadius(qreal radius) {
    m_radius = radius;
    update();
}

void GlassButton::setElideMode(Qt::TextElideMode mode) {
    m_elide = mode;
    update();
}

void GlassButton::setSymbolMirrored(bool mirrored) {
    m_mirrored = mirrored;
    update();
}

// The new value is stored before the event goes out, so a reader that asks back at once gets it.
// The number test matches the one in numericValue: "1" is announced as a value change, an address
// as a description change.
void GlassButton::setAccessibleValue(const QString& value) {
    if (value == m_accessibleValue) {
        return;
    }
    m_accessibleValue = value;
    bool numeric = false;
    const double number = value.toDouble(&numeric);
    if (numeric) {
        QAccessibleValueChangeEvent event(this, number);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void GlassButton::setSelected(bool selected) {
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    // The event names which state bits changed, not their new values; the reader fetches those
    // from state(). No repaint is needed, since the selected look comes from the tint and
    // background that the owner sets.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

// Room for the symbol is counted whether or not one is set. With a 20 pixel symbol, a title 40
// wide and a font 15 high, the result is 64 by 51 with the symbol above and 94 by 36 with it
// beside.
QSize GlassButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (m_placement == SymbolPlacement::Above) {
        return {qMax(textWidth, m_symbolSize) + 2 * kSidePadding, m_symbolSize + metrics.height() + 16};
    }
    return {textWidth + m_symbolSize + kSymbolGap + 2 * kSidePadding,
            qMax(m_symbolSize, metrics.height()) + 16};
}

void GlassButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());

    QColor fill = m_background;
    // Pressed is tested before hover because the mouse is usually over a button that is held down.
    // A filled background is darkened; a transparent one has nothing to darken and gets a 10 %
    // wash of the tint.
    if (isDown()) {
        QColor pressed = m_tint;
        pressed.setAlphaF(0.10);
        fill = fill.alpha() > 0 ? fill.darker(110) : pressed;
    } else if (underMouse() && isEnabled()) {
        QColor hover = m_tint;
        hover.setAlphaF(0.06);
        // Hover shows only on a transparent background, so a selected tab keeps its own wash under
        // the mouse.
        if (fill.alpha() == 0) {
            fill = hover;
        }
    }
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(area, m_radius, m_radius);
        painter.fillPath(path, fill);
    }
    if (hasFocus()) {
        // The label colour: at least 3 : 1 against the glass in both appearances.
        painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
        painter.setBrush(Qt::NoBrush);
        // The outline is inset by half its pen width to stay inside the widget, and the radius
        // shrinks with it: 18 becomes 17, while a square button still gets 4.
        const qreal radius = std::max<qreal>(m_radius - 1, 4);
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius, radius);
    }

    const bool image = hasImage();
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap = image ? symbolPixmap(m_symbol, m_tint, m_symbolSize, dpr) : QPixmap();
    if (m_mirrored && !pixmap.isNull()) {
        pixmap = pixmap.transformed(QTransform::fromScale(-1, 1));
        // The ratio decides how large the pixmap is drawn, and the positions below count on the
        // symbol covering m_symbolSize units.
        pixmap.setDevicePixelRatio(dpr);
    }
    painter.setPen(m_tint);
    painter.setFont(font());
    const QFontMetrics metrics(font());

    // With neither title nor symbol nothing more is drawn, which leaves the menu button free for
    // the download ring.
    if (text().isEmpty()) {
        if (image) {
            painter.drawPixmap(
                QPointF(area.center().x() - m_symbolSize / 2.0, area.center().y() - m_symbolSize / 2.0),
                pixmap);
        }
        return;
    }
    if (!image) {
        const QString shown = metrics.elidedText(text(), m_elide, qMax(0, width() - 8));
        painter.drawText(area, Qt::AlignCenter, shown);
        return;
    }
    if (m_placement == SymbolPlacement::Above) {
        // Symbol and title are centred as one block: with a symbol of 20 and a font 15 high the
        // block is 37, so in a button 52 high it starts at 7.5 and the title at 29.5.
        const qreal blockHeight = m_symbolSize + 2 + metrics.height();
        const qreal top = area.center().y() - blockHeight / 2.0;
        painter.drawPixmap(QPointF(area.center().x() - m_symbolSize / 2.0, top), pixmap);
        const QRectF textRect(2, top + m_symbolSize + 2, area.width() - 4, metrics.height());
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(text(), m_elide, int(textRect.width())));
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At width 200 with a symbol of 20, the symbol starts at 12, or at 168 from right to left. The
    // title gets 146, starting at 42 or at 12, so the gap of 10 holds on either side.
    const qreal symbolX = rtl ? area.right() - kSidePadding - m_symbolSize : kSidePadding;
    painter.drawPixmap(QPointF(symbolX, area.center().y() - m_symbolSize / 2.0), pixmap);
    const qreal textWidth = qMax(0.0, area.width() - 2 * kSidePadding - m_symbolSize - kSymbolGap);
    const qreal textX = rtl ? kSidePadding : kSidePadding + m_symbolSize + kSymbolGap;
    const QRectF textRect(textX, 0, textWidth, area.height());
    painter.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     metrics.elidedText(text(), m_elide, int(textWidth)));
}

}  // namespace veltora::host
