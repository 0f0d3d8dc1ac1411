/*
 * Builds a row of two icon buttons around a page number, with button texts looked up by language.
 * The row keeps no paging state: a click only emits previousPressed or nextPressed, and the number
 * and buttons change when the owner calls setPage. The constructor sets no tooltips, so the owner
 * must also call setLocale.
 */
#include "app/community/screens/community_paging_row.h"

#include "symbols/system_symbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QToolButton>
#include <utility>

namespace veltora {

namespace {

using Tooltips = std::pair<const char*, const char*>;

// The reference points into a function-local static table, so it stays valid after the return.
const Tooltips& tooltipsFor(const AppLocale& locale) {
    static const QHash<QString, Tooltips> table{
        {QStringLiteral("zh"), {"上一页", "下一页"}},
        {QStringLiteral("zh-Hant"), {"上一頁", "下一頁"}},
        {QStringLiteral("en"), {"Previous page", "Next page"}},
        {QStringLiteral("ja"), {"前のページ", "次のページ"}},
        {QStringLiteral("ko"), {"이전 페이지", "다음 페이지"}},
        {QStringLiteral("fr"), {"Page précédente", "Page suivante"}},
        {QStringLiteral("th"), {"หน้าก่อนหน้า", "หน้าถัดไป"}},
        {QStringLiteral("de"), {"Vorherige Seite", "Nächste Seite"}},
    };
    // Script matters for Chinese only: zh with Hant reads the "zh-Hant" row, zh with any other
    // script or none reads "zh".
    const bool traditional =
        locale.languageCode == QLatin1String("zh") && locale.scriptCode == QLatin1String("Hant");
    const auto found = table.constFind(traditional ? QStringLiteral("zh-Hant") : locale.languageCode);
    // A language without a row, such as "es", gets the English texts. The "en" row must stay,
    // because this lookup is dereferenced unchecked.
    return found != table.cend() ? *found : *table.constFind(QStringLiteral("en"));
}

QToolButton* pagingButton(const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(44, 44);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

QString standardPreviousPageTooltip(const AppLocale& locale) {
    return QString::fromUtf8(tooltipsFor(locale).first);
}

QString standardNextPageTooltip(const AppLocale& locale) {
    return QString::fromUtf8(tooltipsFor(locale).second);
}

CommunityPagingRow::CommunityPagingRow(QWidget* parent)
    : QWidget(parent)
    , m_previous(pagingButton("communityPreviousPage", this))
    , m_page(new QLabel(this))
    , m_next(pagingButton("communityNextPage", this)) {
    setObjectName("communityPagingRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addStretch(1);
    row->addWidget(m_previous);
    m_page->setObjectName("communityPageNumber");
    m_page->setTextFormat(Qt::PlainText);
    m_page->setAlignment(Qt::AlignCenter);
    m_page->setMinimumWidth(32);
    row->addWidget(m_page);
    row->addWidget(m_next);
    row->addStretch(1);
    connect(m_previous, &QToolButton::clicked, this, &CommunityPagingRow::previousPressed);
    connect(m_next, &QToolButton::clicked, this, &CommunityPagingRow::nextPressed);
    repaintIcons();
    // Until the owner reports a page, the row shows 1 with both buttons disabled.
    setPage(1, false);
}

void CommunityPagingRow::setPage(int page, bool hasNext) {
    m_page->setText(QString::number(page));
    // Pages count from 1: page 1 has nothing before it, page 2 is the first that can go back.
    m_previous->setEnabled(page >= 2);
    m_next->setEnabled(hasNext);
}

void CommunityPagingRow::setLocale(const AppLocale& locale) {
    const QString previous = standardPreviousPageTooltip(locale);
    const QString next = standardNextPageTooltip(locale);
    m_previous->setToolTip(previous);
    // The buttons carry icons and no text, so the accessible name is what a screen reader can
    // announce.
    m_previous->setAccessibleName(previous);
    m_next->setToolTip(next);
    m_next->setAccessibleName(next);
}

void CommunityPagingRow::repaintIcons() {
    // The colour is passed in when an icon is made, so a new palette needs new icons; event()
    // calls this again for that.
    const QColor color = palette().color(QPalette::WindowText);
    m_previous->setIcon(symbolIcon(QStringLiteral("chevron.left"), color, 22));
    m_next->setIcon(symbolIcon(QStringLiteral("chevron.right"), color, 22));
}

bool CommunityPagingRow::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        repaintIcons();
    }
    return QWidget::event(event);
}

}  // namespace veltora
