#pragma once

#include "app/localization/app_locale.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace veltora {

// The centred row under the topic list: previous page, the page number, next page. The two
// buttons carry the standard localized tooltips for the previous and the next page.
class CommunityPagingRow final : public QWidget {
    Q_OBJECT
public:
    explicit CommunityPagingRow(QWidget* parent = nullptr);

    void setPage(int page, bool hasNext);
    void setLocale(const AppLocale& locale);

    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* pageLabel() const { return m_page; }

signals:
    void previousPressed();
    void nextPressed();

protected:
    bool event(QEvent* event) override;

private:
    void repaintIcons();

    QToolButton* m_previous;
    QLabel* m_page;
    QToolButton* m_next;
};

// The toolkit's standard words for the two paging buttons in the app's eight locales (English
// elsewhere).
QString standardPreviousPageTooltip(const AppLocale& locale);
QString standardNextPageTooltip(const AppLocale& locale);

}  // namespace veltora
