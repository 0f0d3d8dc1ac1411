#pragma once

#include <QAbstractButton>
#include <QString>

namespace veltora {

// One row of the topic list: the title over the author line, a chevron at the end; pressing it
// opens the topic. Painted in one piece, so a page of rows costs no child widgets. Each line is
// shortened to the card's width once per width, not at every paint, and cheaply however long the
// text (a board may hand over a title of a megabyte); readers hear the whole title.
class CommunityTopicCard final : public QAbstractButton {
    Q_OBJECT
public:
    CommunityTopicCard(QString title, QString subtitle, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    // The title as the card now shows it.
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fitLines() const;

    QString m_title;
    QString m_subtitle;
    bool m_hovered{false};
    mutable int m_fittedWidth{-1};
    mutable QString m_shownTitle;
    mutable QString m_shownSubtitle;
};

}  // namespace veltora
