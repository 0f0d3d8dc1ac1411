/*
 * Builds the account card of Home: an icon, title, badge, introduction and two buttons in a
 * column, over a rounded background that paintEvent() draws itself. The static key functions turn
 * an AccountStatus into localization keys, and present() looks them up in the given locale and
 * writes the texts. Colours are taken from the current theme in restyle(), which runs at
 * construction, when a presented status differs from the last one, and on setBrightness(). The
 * buttons only forward their clicks as signals, so a listener has to read status() to know what a
 * press stands for.
 */
#include "app/home/account_hero.h"

#include "app/design_system/wrapping_label.h"
#include "app/home/label_color.h"
#include "app/localization/app_strings.h"
#include "symbols/system_symbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltora {

namespace {

constexpr int kPadding = 22;
constexpr int kIconSize = 26;
constexpr int kTitlePixels = 19;
constexpr int kBadgePixels = 12;
constexpr int kIntroPixels = 14;

// Red, green and blue go out as 0 to 255 but alpha as a fraction, so the badge fill ends in about
// 0.14.
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

}  // namespace

AccountHero::AccountHero(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_badge(new QLabel(this))
    , m_intro(new WrappingLabel(this))
    , m_primary(new QPushButton(this))
    , m_secondary(new QPushButton(this)) {
    setObjectName(QStringLiteral("accountHero"));
    m_icon->setObjectName(QStringLiteral("accountHeroIcon"));
    m_title->setObjectName(QStringLiteral("accountHeroTitle"));
    m_badge->setObjectName(QStringLiteral("accountHeroBadge"));
    m_intro->setObjectName(QStringLiteral("accountHeroIntro"));
    m_primary->setObjectName(QStringLiteral("accountHeroPrimary"));
    m_secondary->setObjectName(QStringLiteral("accountHeroSecondary"));
    m_badge->setAlignment(Qt::AlignCenter);

    // Each font starts as a copy of the label's own, so the family is kept and only size and
    // weight change.
    QFont title = m_title->font();
    title.setPixelSize(kTitlePixels);
    title.setBold(true);
    m_title->setFont(title);
    QFont badge = m_badge->font();
    badge.setPixelSize(kBadgePixels);
    badge.setBold(true);
    m_badge->setFont(badge);
    QFont intro = m_intro->font();
    intro.setPixelSize(kIntroPixels);
    m_intro->setFont(intro);

    setButtonStyle(m_primary, ButtonStyle::Filled);
    setButtonStyle(m_secondary, ButtonStyle::Outlined);
    for (QPushButton* button : {m_primary, m_secondary}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    connect(m_primary, &QPushButton::clicked, this, &AccountHero::primaryActivated);
    connect(m_secondary, &QPushButton::clicked, this, &AccountHero::secondaryActivated);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(m_icon);
    // The stretch of 1 gives the title the spare width, which pushes the badge to the right edge.
    heading->addWidget(m_title, 1);
    heading->addWidget(m_badge);
    column->addLayout(heading);
    column->addWidget(m_intro);
    // Takes up the height the content does not need, for instance under a tall minimum from
    // setWidth(), so the buttons stay at the foot.
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_primary);
    buttons->addWidget(m_secondary);
    column->addLayout(buttons);
    // Needed even though present() can restyle: a first status of signed out equals the default
    // m_status, so present() would see no change and leave the card without colours.
    restyle();
}

// Signed out is tested first and wins over `bound`: a status of {false, true} still yields
// home_signed_out.
QString AccountHero::introKey(const AccountStatus& status) {
    if (!status.signedIn) {
        return QStringLiteral("home_signed_out");
    }
    return status.bound ? QStringLiteral("home_bound_intro") : QStringLiteral("home_signed_in_intro");
}

QString AccountHero::badgeKey(const AccountStatus& status) {
    return status.signedIn ? QStringLiteral("home_account_active") : QStringLiteral("home_account_guest");
}

QString AccountHero::primaryKey(const AccountStatus& status) {
    return status.signedIn ? QStringLiteral("home_view_security") : QStringLiteral("sign_in");
}

QString AccountHero::secondaryKey(const AccountStatus& status) {
    return status.signedIn ? QStringLiteral("home_more") : QStringLiteral("quick_register");
}

// The texts are rewritten on every call because the locale may have changed under the same status;
// the colours depend on the status alone, so they wait for a real change.
void AccountHero::present(const AccountStatus& status, const AppLocale& locale) {
    // Must be compared before the assignment below, after which the two would be equal.
    const bool statusChanged = !(status == m_status);
    m_status = status;
    auto text = [&locale](const QString& key) { return AppStrings::text(locale, key); };
    m_title->setText(text(QStringLiteral("home_account_title")));
    m_badge->setText(text(badgeKey(status)));
    m_badge->setAccessibleName(m_badge->text());
    m_intro->setText(text(introKey(status)));
    m_intro->setAccessibleName(m_intro->text());
    m_primary->setText(text(primaryKey(status)));
    m_primary->setAccessibleName(m_primary->text());
    m_secondary->setText(text(secondaryKey(status)));
    m_secondary->setAccessibleName(m_secondary->text());
    if (statusChanged) {
        restyle();
    }
}

void AccountHero::setWidth(HomeWidth, int minimumHeight) {
    // A floor and not a fixed height: longer text can still make the card taller.
    setMinimumHeight(minimumHeight);
}

// Has no early return for an equal value, since the theme itself may have changed. Switch the
// theme first, because restyle() reads whichever one is current.
void AccountHero::setBrightness(Brightness brightness) {
    m_brightness = brightness;
    restyle();
}

void AccountHero::restyle() {
    const VeltoraTheme& theme = currentVeltoraTheme();
    m_icon->setPixmap(
        symbolPixmap(QStringLiteral("person.crop.circle"), theme.primary, kIconSize, devicePixelRatioF()));
    m_icon->setFixedSize(kIconSize, kIconSize);
    setLabelColor(m_title, theme.onSurface);
    setLabelColor(m_intro, theme.onSurfaceVariant);
    // Signed in wears the primary colour, signed out a quiet neutral.
    const QColor badgeText = m_status.signedIn ? theme.primary : theme.onSurfaceVariant;
    // The fill is the text colour at 14 percent opacity, so the two change together with the
    // status.
    QColor badgeFill = badgeText;
    badgeFill.setAlphaF(0.14f);
    m_badge->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 11px; padding: 3px 10px; }")
            .arg(css(badgeText), css(badgeFill)));
    // The card's background is painted from the theme too, so it has to be redrawn along with the
    // labels.
    update();
}

void AccountHero::paintEvent(QPaintEvent*) {
    const VeltoraTheme& theme = currentVeltoraTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a one-pixel border on the outermost pixels; at a width of 300
    // it runs from 0.5 to 299.5 and is not clipped by the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, theme.cardRadius, theme.cardRadius);
    // A faint wash of the primary colour from the top left lifts the card above the grid.
    QLinearGradient wash(box.topLeft(), box.bottomRight());
    QColor start = theme.primary;
    start.setAlphaF(m_brightness == Brightness::Dark ? 0.16f : 0.07f);
    wash.setColorAt(0, start);
    wash.setColorAt(1, Qt::transparent);
    // The order matters: the wash is translucent and needs the card fill beneath it, and the
    // border goes last so neither fill covers its inner half.
    painter.fillPath(shape, theme.cardFill);
    painter.fillPath(shape, wash);
    painter.setPen(QPen(theme.cardBorder, theme.cardBorderWidth));
    painter.drawPath(shape);
}

}  // namespace veltora
