#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace veltora {

// What every page pushed over the shell shares, whatever its subsystem: its texts follow the
// locale of the frame above it, and its error line follows the theme.
class PushedPage : public QWidget {
    Q_OBJECT
public:
    explicit PushedPage(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    bool event(QEvent* event) override;

    // Words every text in the page's locale: each time the page is shown or moved, and whenever
    // the locale of its frame changes.
    virtual void retext() = 0;

    // The page's error line: drawn in the theme's error colour, and again whenever the theme
    // changes.
    void markErrorLine(QLabel* line);

private:
    void paintErrorLine();

    QPointer<QObject> m_localeCarrier;
    QPointer<QLabel> m_errorLine;
};

}  // namespace veltora
