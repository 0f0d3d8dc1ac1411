#include "symbols/system_symbol.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>

#include <utility>

namespace veltora {

namespace {

constexpr char kBundledFontPath[] = ":/veltora/symbols/MaterialIcons-Regular.ttf";
constexpr char kInstalledFontFamily[] = "Material Icons";

// Symbol name → ligature. The names are those of the platform symbol set the screens were
// designed with; the right-hand side must be a ligature of the Material icon font (a test checks
// that each one shapes to a single glyph).
const QHash<QString, QString>& symbolTable() {
    static const QHash<QString, QString> table{
        // The shell's tabs.
        {"house", "home"},
        {"house.fill", "home"},
        {"shield", "shield"},
        {"bubble.left.and.bubble.right", "forum"},
        {"books.vertical", "library_books"},
        {"ellipsis.circle", "more_horiz"},
        // The browser bar.
        {"chevron.backward", "arrow_back_ios_new"},
        {"line.3.horizontal", "menu"},
        {"arrow.clockwise", "refresh"},
        {"xmark", "close"},
        {"square.on.square", "filter_none"},
        // Navigation inside pages.
        {"chevron.forward", "chevron_right"},
        {"chevron.left", "chevron_left"},
        {"chevron.right", "chevron_right"},
        {"arrow.left", "arrow_back"},
        {"arrow.right", "arrow_forward"},
        {"arrow.up.right", "north_east"},
        {"arrow.up.forward.square", "open_in_new"},
        {"arrow.down.circle", "download"},
        {"ellipsis", "more_horiz"},
        // Token and account.
        {"checkmark.shield", "verified_user"},
        {"lock.shield", "security"},
        {"hourglass", "hourglass_empty"},
        {"touchid", "fingerprint"},
        {"doc.on.doc", "content_copy"},
        {"person", "person"},
        {"person.crop.circle", "account_circle"},
        {"person.badge.key", "login"},
        {"person.2.badge.gearshape", "manage_accounts"},
        {"envelope", "email"},
        {"key", "key"},
        {"lock", "lock"},
        {"rectangle.portrait.and.arrow.right", "logout"},
        {"doc.text", "description"},
        {"checkmark", "check"},
        {"checkmark.circle", "check_circle"},
        {"exclamationmark.circle", "error"},
        {"exclamationmark.triangle", "warning"},
        {"info.circle", "info"},
        // Community, Museum and More.
        {"square.and.pencil", "edit"},
        {"magnifyingglass", "search"},
        {"arrowshape.turn.up.left", "reply"},
        {"flag", "flag"},
        {"nosign", "block"},
        {"book", "menu_book"},
        {"newspaper", "newspaper"},
        {"headphones", "support_agent"},
        {"questionmark.circle", "quiz"},
        {"gamecontroller", "sports_esports"},
        {"hand.raised", "privacy_tip"},
        {"globe", "language"},
        {"circle.lefthalf.filled", "contrast"},
        {"photo", "image"},
        {"paperplane", "send"},
        {"trash", "delete"},
        {"plus", "add"},
    };
    return table;
}

QString loadedFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(kBundledFontPath);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // Without the bundled copy the installed font of the same name still draws the symbols.
        return families.isEmpty() ? QString(kInstalledFontFamily) : families.first();
    }();
    return family;
}

}  // namespace

QString symbolLigature(const QString& name) {
    return symbolTable().value(name);
}

bool hasSymbol(const QString& name) {
    return symbolTable().contains(name);
}

QStringList knownSymbolNames() {
    QStringList names = symbolTable().keys();
    names.sort();
    return names;
}

QFont symbolFont(int pixelSize) {
    QFont font(loadedFamily());
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QPixmap symbolPixmap(const QString& name, const QColor& color, int pixelSize, qreal devicePixelRatio) {
    const QString ligature = symbolLigature(name);
    if (ligature.isEmpty() || pixelSize <= 0) {
        return {};
    }
    // Buttons repaint often with the same few symbols and tints.
    const QString key = QStringLiteral("veltora-symbol:%1:%2:%3:%4")
                            .arg(name)
                            .arg(color.rgba())
                            .arg(pixelSize)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QPixmap pixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(symbolFont(pixelSize));
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, ligature);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

namespace {

// The share of its colour a disabled control's text keeps in the theme.
constexpr qreal kDisabledOpacity = 0.38;

}  // namespace

QIcon symbolIcon(const QString& name, const QColor& color, int pixelSize) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = symbolPixmap(name, color, pixelSize, ratio);
        if (pixmap.isNull()) {
            return {};
        }
        icon.addPixmap(pixmap);
        // Disabled, a symbol fades as a disabled label does; the style's own disabled look keeps a
        // light symbol on a dark page almost as bright as an enabled one.
        QColor faded = color;
        faded.setAlphaF(color.alphaF() * kDisabledOpacity);
        icon.addPixmap(symbolPixmap(name, faded, pixelSize, ratio), QIcon::Disabled);
    }
    return icon;
}

}  // namespace veltora
