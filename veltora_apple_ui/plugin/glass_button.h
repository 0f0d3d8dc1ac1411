#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace veltora::host {

// A borderless button of the glass controls: an optional symbol and an optional title, both in
// the tint colour, over an optional rounded background.
class GlassButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class SymbolPlacement { Before, Above };

    explicit GlassButton(QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    QString symbol() const { return m_symbol; }
    // True when the symbol name is known and an image is shown.
    bool hasImage() const;
    void setSymbolPlacement(SymbolPlacement placement);
    SymbolPlacement symbolPlacement() const { return m_placement; }
    void setSymbolSize(int pixels);
    void setTint(const QColor& color);
    QColor tint() const { return m_tint; }
    void setBackground(const QColor& color);
    QColor background() const { return m_background; }
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_radius; }
    void setElideMode(Qt::TextElideMode mode);
    // Directional symbols point the other way in a right-to-left bar.
    void setSymbolMirrored(bool mirrored);
    bool isSymbolMirrored() const { return m_mirrored; }

    // What a screen reader hears after the name (a selection state, the full address).
    void setAccessibleValue(const QString& value);
    QString accessibleValue() const { return m_accessibleValue; }
    // One tab of a set (the sidebar): read as a page tab, and as selected while it is the one
    // shown.
    void setTabOfSet(bool tab) { m_tabOfSet = tab; }
    bool isTabOfSet() const { return m_tabOfSet; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    SymbolPlacement m_placement{SymbolPlacement::Before};
    int m_symbolSize{20};
    QColor m_tint{Qt::black};
    QColor m_background{Qt::transparent};
    qreal m_radius{0};
    Qt::TextElideMode m_elide{Qt::ElideRight};
    bool m_mirrored{false};
    QString m_accessibleValue;
    bool m_tabOfSet{false};
    bool m_selected{false};
};

}  // namespace veltora::host
