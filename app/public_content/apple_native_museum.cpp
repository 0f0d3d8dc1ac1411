/*
 * Shows a page of content fetched over the network as a list of blocks that a search field
 * filters, with separate views for loading, failure and no rows. A load runs in the background;
 * its result goes into a model, which the list draws through a delegate, and the number of rows
 * left after filtering picks the view shown. The same class serves as the root page, whose address
 * follows the locale, and as a nested page with a fixed address and its own title bar. Following a
 * link row creates another instance and pushes it. Everything here assumes the widgets are built
 * before the first load starts.
 */
#include "app/public_content/apple_native_museum.h"

#include "app/community/native_content_label.h"
#include "app/core/logging/app_log.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/token_apple_appearance.h"
#include "app/design_system/token_duo_frame.h"
#include "app/design_system/token_title_bar.h"
#include "app/design_system/veltora_theme.h"
#include "app/design_system/wrapping_label.h"
#include "app/localization/app_strings.h"
#include "app/public_content/museum_block_delegate.h"
#include "app/public_content/museum_block_model.h"
#include "app/public_content/museum_block_view.h"
#include "app/public_content/museum_image_loader.h"
#include "app/public_content/museum_page_address.h"
#include "app/public_content/museum_page_loader.h"
#include "symbols/system_symbol.h"
#include "toolkit/detached_task.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace veltora {

namespace {

// Pixels. For the title and field this is only the starting side margin: alignColumn() replaces it
// when the list's viewport is resized. The empty text keeps it.
constexpr int kMargin = 24;
constexpr int kHeadingPixels = 30;
constexpr int kSearchHeight = 40;
constexpr int kIconPixels = 18;

// A page of the stack that shows one control centred.
QWidget* centred(QWidget* control, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    // Equal stretches above and below share the spare height, and the alignment keeps the control
    // at its own width instead of filling the page.
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    control->setParent(page);
    return page;
}

// A rule of its own: under the application's style sheet a label's palette is overwritten when
// the theme changes.
void setTextColor(QLabel* label, const QColor& color) {
    // HexArgb keeps the alpha channel, which a plain #RRGGBB would lose: black at alpha 128
    // becomes #80000000, and style sheets read the alpha first.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name(QColor::HexArgb)));
}

}  // namespace

// The order matters: the delegate needs the image loader, build() hands the model and delegate to
// the list, retext() and restyle() touch the widgets build() made, and load() switches the stack
// at once. The transport is dereferenced here, so it has to be set, while a null page navigator is
// tolerated and merely leaves links inert.
AppleNativeMuseum::AppleNativeMuseum(MuseumServices services, AppLocale locale, std::optional<QUrl> uri,
                                     QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_locale(std::move(locale)), m_uri(std::move(uri)) {
    setObjectName(isNested() ? QStringLiteral("museumNestedPage") : QStringLiteral("museumScreen"));
    m_loader = new MuseumPageLoader(*m_services.transport, m_services.officialHost, m_services.loading, this);
    // A copy, so the pixel ratio of this widget does not leak into the services passed on to
    // nested pages. The ratio is read once, at construction.
    MuseumImageLoader::Options images = m_services.images;
    images.devicePixelRatio = devicePixelRatioF();
    m_images = new MuseumImageLoader(*m_services.transport, images, this);
    m_model = new MuseumBlockModel(this);
    m_delegate = new MuseumBlockDelegate(m_images, this);
    build();
    retext();
    restyle();
    // The invalid index names no single row; the item view answers the signal by laying out its
    // items again, so every row takes its current height.
    connect(m_images, &MuseumImageLoader::changed, this, [this] {
        // A picture that arrived is drawn; one that failed gives its row's space back.
        emit m_delegate->sizeHintChanged(QModelIndex());
    });
    load();
}

AppleNativeMuseum::~AppleNativeMuseum() = default;

// The index address is worked out on each call from the current locale, so a load after a language
// change needs no stored address to be updated first.
QUrl AppleNativeMuseum::uri() const {
    return m_uri ? *m_uri : museumIndexUri(m_services.webOrigin, m_locale);
}

const QString& AppleNativeMuseum::query() const {
    return m_model->query();
}

void AppleNativeMuseum::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* top = new QWidget(content);
    auto* topLayout = new QVBoxLayout(top);
    m_top = topLayout;
    // A nested page has the title bar directly above, so its field needs only a small gap; the
    // root page has its heading here instead.
    topLayout->setContentsMargins(kMargin, isNested() ? 4 : kMargin, kMargin, 0);
    topLayout->setSpacing(14);
    if (!isNested()) {
        m_heading = new QLabel(top);
        m_heading->setObjectName(QStringLiteral("museumHeading"));
        QFont headingFont = m_heading->font();
        headingFont.setPixelSize(kHeadingPixels);
        headingFont.setBold(true);
        m_heading->setFont(headingFont);
        topLayout->addWidget(m_heading);
    }
    m_search = new QLineEdit(top);
    m_search->setObjectName(QStringLiteral("museumSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(kSearchHeight);
    // Added without icon or text: restyle() draws the magnifier in the theme's colour on the
    // field's first action, and retext() names it.
    m_search->addAction(new QAction(m_search), QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, &AppleNativeMuseum::applyFilter);
    topLayout->addWidget(m_search);
    column->addWidget(top);

    // The stack's pages are added in the order of the State values, because setState() uses the
    // value as the index: progress, retry, list, empty text. A page inserted or moved here needs
    // the same change in State.
    m_states = new QStackedWidget(content);
    m_states->setObjectName(QStringLiteral("museumStates"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("museumProgress"));
    // A range of 0 to 0 makes the bar run without a percentage, as the load reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(160, 6);
    m_states->addWidget(centred(m_progress, m_states));

    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("museumRetry"));
    setButtonStyle(m_retry, ButtonStyle::Filled);
    m_retry->setMinimumWidth(140);
    connect(m_retry, &QPushButton::clicked, this, &AppleNativeMuseum::load);
    m_states->addWidget(centred(m_retry, m_states));

    m_list = new MuseumBlockView(m_states);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The viewport is watched rather than this widget, because its width also changes when a
    // scroll bar appears or goes while the page keeps its size.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QAbstractItemView::clicked, this, &AppleNativeMuseum::open);
    connect(m_list, &QAbstractItemView::activated, this, &AppleNativeMuseum::open);
    m_states->addWidget(m_list);

    m_empty = new WrappingLabel;
    m_empty->setObjectName(QStringLiteral("museumEmpty"));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* emptyPage = new QWidget(m_states);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_empty->setParent(emptyPage);
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch(1);
    m_states->addWidget(emptyPage);
    column->addWidget(m_states, 1);

    if (!isNested()) {
        outer->addWidget(content);
        return;
    }
    // A nested page: the paired frame with the standard title bar; back closes the page.
    auto* frame = new TokenDuoFrame([this, content](QWidget* parent) {
        auto* page = new QWidget(parent);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_titleBar = new TokenTitleBar(QString(), BackButton::Shown, page);
        m_titleBar->setObjectName(QStringLiteral("museumTitleBar"));
        connect(m_titleBar, &TokenTitleBar::backPressed, this, [this] { PageNavigator::close(this); });
        layout->addWidget(m_titleBar);
        content->setParent(page);
        layout->addWidget(content, 1);
        return page;
    });
    outer->addWidget(frame);
}

// Puts the current locale's words on the widgets, after build() and on each change of locale. The
// heading exists only on the root page and the title bar only on a nested one, hence the null
// checks.
void AppleNativeMuseum::retext() {
    const QString title = AppStrings::text(m_locale, QStringLiteral("museum"));
    if (m_heading) {
        m_heading->setText(title);
        m_heading->setAccessibleName(title);
    }
    if (m_titleBar) {
        m_titleBar->setTitle(title);
    }
    const QString search = AppStrings::text(m_locale, QStringLiteral("museum_search"));
    m_search->setPlaceholderText(search);
    m_search->setAccessibleName(search);
    // The field's magnifier is a button to a reader: it is named as the field is.
    for (QAction* action : m_search->actions()) {
        action->setText(search);
        action->setToolTip(search);
    }
    m_retry->setText(AppStrings::text(m_locale, QStringLiteral("retry")));
    m_retry->setAccessibleName(m_retry->text());
    m_empty->setText(nativeContentLabel(m_locale, NativeContentKey::Empty));
    m_list->setAccessibleName(title);
    m_list->setHeadingLevelText(AppStrings::text(m_locale, QStringLiteral("museum_heading_level")));
    m_progress->setAccessibleName(title);
}

void AppleNativeMuseum::restyle() {
    const VeltoraTheme& theme = currentVeltoraTheme();
    const QList<QAction*> actions = m_search->actions();
    if (!actions.isEmpty()) {
        actions.first()->setIcon(
            symbolIcon(QStringLiteral("magnifyingglass"), theme.onSurfaceVariant, kIconPixels));
    }
    for (QLabel* label : {m_heading, m_empty}) {
        if (label) {
            setTextColor(label, label == m_empty ? theme.onSurfaceVariant : theme.onSurface);
        }
    }
    // Row heights depend on the font and style, so the cached ones are dropped before the view is
    // asked to measure again; the other way round could bring back old heights.
    m_delegate->forgetSizes();
    // Measured again and laid out again: a repaint alone would keep the old heights, which a page
    // restyled while hidden shows until the window is resized.
    emit m_delegate->sizeHintChanged(QModelIndex());
    m_list->viewport()->update();
}

void AppleNativeMuseum::setLocale(const AppLocale& locale) {
    // Shell inputs can arrive with the locale unchanged; returning here spares the root page a
    // needless reload and the loss of its shown list.
    if (locale == m_locale) {
        return;
    }
    m_locale = locale;
    retext();
    // A nested page keeps its address; the root page reads the index of the new language.
    if (!isNested()) {
        load();
    }
}

void AppleNativeMuseum::setShellInputs(const ShellInputs& inputs) {
    setLocale(inputs.locale);
}

void AppleNativeMuseum::load() {
    setState(State::Loading);
    // Deleting the old watcher cuts its connection, so a slow earlier load, say in the previous
    // language, cannot overwrite the newer one even if its work goes on.
    delete m_request;
    m_request = new QFutureWatcher<MuseumContent>(this);
    QFutureWatcher<MuseumContent>* request = m_request;
    connect(request, &QFutureWatcherBase::finished, this, [this, request] {
        if (request != m_request) {
            return;
        }
        // A future that failed reads as cancelled too; only one with a result succeeded. Every
        // failure reads the same to the user: the retry button.
        if (request->future().resultCount() == 0) {
            setState(State::Failed);
            return;
        }
        // The watcher's future holds the page's blocks too: let it go, one copy is enough.
        MuseumContent content = request->result();
        m_request = nullptr;
        // Deleted later because this code runs inside the watcher's own signal. After a failure
        // the watcher stays in m_request until the next load deletes it.
        request->deleteLater();
        showContent(std::move(content));
    });
    // Set only after the connection is made, so that a future which finishes quickly is not
    // missed.
    request->setFuture(m_loader->load(uri()));
}

void AppleNativeMuseum::showContent(MuseumContent content) {
    // Heights measured for the blocks before (another language, another page) do not fit these.
    m_delegate->forgetSizes();
    m_model->setContent(std::make_shared<const MuseumContent>(std::move(content)));
    // The field can hold text typed during the load or kept from the previous language, so the
    // filter is applied to the new blocks before the rows are counted.
    m_model->setQuery(MuseumContent::queryOf(m_search->text()));
    // Through setState: whoever waits for the page hears that it is read.
    setState(m_model->rowCount() == 0 ? State::Empty : State::Blocks);
}

void AppleNativeMuseum::applyFilter() {
    m_model->setQuery(MuseumContent::queryOf(m_search->text()));
    // While loading or failed, typing only updates the model, so the progress bar or retry button
    // stays. Otherwise the view follows the count: a search without matches moves from Blocks to
    // Empty, and clearing it brings the blocks back.
    if (m_state == State::Blocks || m_state == State::Empty) {
        setState(m_model->rowCount() == 0 ? State::Empty : State::Blocks);
    }
}

void AppleNativeMuseum::setState(State state) {
    // The signal goes out only on a real change and after the stack has switched, so a listener
    // finds the new view in place.
    const bool changed = state != m_state;
    m_state = state;
    m_states->setCurrentIndex(int(state));
    if (changed) {
        emit stateChanged(state);
    }
}

void AppleNativeMuseum::open(const QModelIndex& index) {
    if (index.data(MuseumBlockModel::KindRole).value<MuseumBlockModel::RowKind>() !=
            MuseumBlockModel::RowKind::Link ||
        !m_services.pages) {
        return;
    }
    // The link's address makes the new page nested. It starts loading in its constructor, and
    // pageOpened is emitted before the push so listeners get the page first.
    auto* page = new AppleNativeMuseum(m_services, m_locale, index.data(MuseumBlockModel::LinkRole).toUrl());
    emit pageOpened(page);
    toolkit::runDetached(m_services.pages->push(page), lcPublicContent, "opening a museum page");
}

void AppleNativeMuseum::alignColumn() {
    // The title and the field stand in the list's centred column.
    const int width = m_list->viewport()->width();
    // The lower bound of 40 keeps the column positive when the viewport is still tiny. With a
    // viewport 200 pixels wider than kMaxColumnWidth, and kSideMargin no more than 100, the column
    // is at its maximum and each side gets 100.
    const int column =
        std::clamp(width - 2 * MuseumBlockDelegate::kSideMargin, 40, MuseumBlockDelegate::kMaxColumnWidth);
    const int side = std::max(MuseumBlockDelegate::kSideMargin, (width - column) / 2);
    const QMargins margins = m_top->contentsMargins();
    if (margins.left() != side) {
        // The right margin also takes the width the list loses to its scroll bar and frame, since
        // the field spans the full width while the rows span only the viewport.
        m_top->setContentsMargins(side, margins.top(), side + (m_list->width() - width), margins.bottom());
    }
}

bool AppleNativeMuseum::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        alignColumn();
    }
    return QWidget::eventFilter(watched, event);
}

bool AppleNativeMuseum::event(QEvent* event) {
    // The base class handles the event first; what follows only reacts to it and leaves the result
    // unchanged.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
            // A nested page follows the locale of the frame above it; the root page is told by the shell.
            if (auto* carrier = TokenAppleAppearance::of(this);
                isNested() && carrier && carrier != m_carrier) {
                // The page is created without a parent, so the carrier is looked up again on
                // showing and on reparenting. Remembering it prevents a second connection to the
                // same carrier, and the locale is taken at once because the signal reports only
                // later changes.
                m_carrier = carrier;
                connect(carrier, &TokenAppleAppearance::localeChanged, this,
                        [this] { setLocale(m_carrier->locale()); });
                setLocale(carrier->locale());
            }
            break;
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
        case QEvent::FontChange:
            restyle();
            break;
        default:
            break;
    }
    return handled;
}

}  // namespace veltora
