#pragma once

#include <QWidget>

#include <functional>

namespace veltora {

// The frame of the shell and of the community and Museum pages: a transparent page showing what
// the builder builds, so the backdrop shows through. Each page decides its own title bar.
class TokenDuoFrame final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    explicit TokenDuoFrame(Builder builder, QWidget* parent = nullptr);

    // Builds the page again; the old one is freed.
    void rebuild();
    QWidget* page() const { return m_page; }

private:
    Builder m_builder;
    QWidget* m_page{nullptr};
};

}  // namespace veltora
