#pragma once

#include <QAbstractButton>
#include <QString>

namespace veltora {

// One row of the topic list: the title over the author line, a chevron at the end; pressing it
// opens the topic. Painted in one piece, so a page of rows costs no child widgets.
class CommunityTopicCard final : public QAbstractButton {
    Q_OBJECT
public:
    CommunityTopicCard(QString title, QString subtitle, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
    bool m_hovered{false};
};

}  // namespace veltora
