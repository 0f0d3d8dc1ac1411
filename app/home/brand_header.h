#pragma once

#include "app/home/home_layout.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace veltora {

// The app's brand at the top of Home: the official logo, the app name and the tagline.
class BrandHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kLogoPath[] = ":/assets/brand/token-v2/official-logo-transparent.png";

    explicit BrandHeader(QWidget* parent = nullptr);

    // `appName` also names the logo for screen readers.
    void setTexts(const QString& appName, const QString& tagline);
    // `logoSide`: the square the logo fits in.
    void setSize(HomeWidth size, int logoSide);
    void setColors(const QColor& title, const QColor& tagline);

    QLabel* logo() const { return m_logo; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* taglineLabel() const { return m_tagline; }

private:
    void drawLogo();

    HomeWidth m_size{HomeWidth::Wide};
    int m_logoSide{HomeLayout{}.logoSize};
    QLabel* m_logo;
    QLabel* m_name;
    QLabel* m_tagline;
};

}  // namespace veltora
