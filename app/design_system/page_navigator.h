#pragma once

#include "toolkit/object_task.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <any>

#include <qcoro/qcorotask.h>

namespace veltora {

// Pages pushed over the shell: each shown full size over the host, the newest on top, until it
// closes. A page closes with a result (true from the login screen, the username from
// registration) or without one (its back button, or the page was destroyed).
class PageNavigator final : public QObject {
    Q_OBJECT
public:
    explicit PageNavigator(QWidget* host);
    ~PageNavigator() override;

    // Takes `page` over (it becomes a child of the host) and yields its result once it closed;
    // an empty std::any after back. The page is deleted after it closed.
    toolkit::ObjectTask<std::any> push(QWidget* page);

    // Ends the pushed page that is or holds `widget`. False when no pushed page holds it.
    static bool close(QWidget* widget, std::any result = {});

    // The navigator whose host is or holds `widget`, or null.
    static PageNavigator* of(QWidget* widget);

    QWidget* host() const { return m_host; }
    QWidget* topPage() const;
    int depth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a page covers leaves the screen while it is covered: hidden, it is out of the focus
    // chain and out of what a screen reader reads, so Tab and a reader stay on the page on top.
    void updateCovering();

    QPointer<QWidget> m_host;
    QList<QPointer<QWidget>> m_pages;
};

}  // namespace veltora
