#pragma once

#include "app/localization/app_locale.h"
#include "app/public_content/museum_services.h"
#include "app/shell_tab_screen.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QStackedWidget;
class QVBoxLayout;

namespace veltora {

class MuseumBlockDelegate;
class MuseumBlockModel;
class MuseumBlockView;
class MuseumImageLoader;
class MuseumPageLoader;
class TokenAppleAppearance;
class TokenTitleBar;

// The game encyclopaedia: a guide page of the official site read natively, with a filter as the
// user types. The tab's root page (no `uri`) reads the guide index in the page language of the
// locale; a link opens the linked page as a nested page with a back button. Nothing is kept:
// every page is fetched when it opens.
//
// The page is fetched on the event loop and parsed on a worker thread, so the window keeps
// answering while a large page is read.
class AppleNativeMuseum final : public QWidget, public ShellTabScreen {
    Q_OBJECT
public:
    enum class State { Loading, Failed, Blocks, Empty };

    AppleNativeMuseum(MuseumServices services, AppLocale locale, std::optional<QUrl> uri = std::nullopt,
                      QWidget* parent = nullptr);
    ~AppleNativeMuseum() override;

    // The given address, or the guide index of the locale's page language.
    QUrl uri() const;
    const AppLocale& locale() const { return m_locale; }
    // A new locale reads the page again; the filter the field shows stays in force.
    void setLocale(const AppLocale& locale);
    void setShellInputs(const ShellInputs& inputs) override;

    // Starts a new fetch and parse of the page and shows its progress.
    void load();

    State state() const { return m_state; }
    const QString& query() const;
    QLineEdit* searchField() const { return m_search; }
    MuseumBlockView* blockList() const { return m_list; }
    MuseumBlockModel* model() const { return m_model; }
    QPushButton* retryButton() const { return m_retry; }
    TokenTitleBar* titleBar() const { return m_titleBar; }
    bool isNested() const { return m_uri.has_value(); }

signals:
    void stateChanged(veltora::AppleNativeMuseum::State state);
    // A nested page for `uri` was pushed.
    void pageOpened(veltora::AppleNativeMuseum* page);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void retext();
    void restyle();
    void setState(State state);
    void showContent(MuseumContent content);
    void applyFilter();
    void open(const QModelIndex& index);
    void alignColumn();

    MuseumServices m_services;
    AppLocale m_locale;
    std::optional<QUrl> m_uri;
    QPointer<TokenAppleAppearance> m_carrier;
    State m_state{State::Loading};

    MuseumPageLoader* m_loader{nullptr};
    MuseumImageLoader* m_images{nullptr};
    QFutureWatcher<MuseumContent>* m_request{nullptr};
    MuseumBlockModel* m_model{nullptr};
    MuseumBlockDelegate* m_delegate{nullptr};

    TokenTitleBar* m_titleBar{nullptr};
    QVBoxLayout* m_top{nullptr};
    QLabel* m_heading{nullptr};
    QLineEdit* m_search{nullptr};
    QStackedWidget* m_states{nullptr};
    QProgressBar* m_progress{nullptr};
    QPushButton* m_retry{nullptr};
    MuseumBlockView* m_list{nullptr};
    QLabel* m_empty{nullptr};
};

}  // namespace veltora
