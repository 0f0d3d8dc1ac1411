/*
 * Builds one of three sets of controls (a plain glass surface, a row or column of tabs, or a
 * browser bar) and keeps it in step with a parameter map received over a method channel. The mode
 * and the widgets are settled once in the constructor; each update replaces the whole map, and
 * applyParameters restyles and lays out the existing widgets from it. User actions travel back
 * over the same channel and leave the map alone, so a new selection shows only after the next
 * update. In the browser bar, m_editingAddress decides between the normal layout and the open
 * address field.
 */
#include "veltora_apple_ui/plugin/glass_controls.h"

#include "veltora_apple_ui/glass_protocol.h"
#include "veltora_apple_ui/plugin/browser_download_indicator.h"
#include "veltora_apple_ui/plugin/glass_button.h"
#include "veltora_apple_ui/plugin/glass_panel.h"
#include "veltora_apple_ui/plugin/glass_parameters.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <syslog.h>

namespace veltora::host {

using toolkit::EncodableMap;
using toolkit::EncodableValue;

namespace {

constexpr qreal kDefaultRadius = 24;
constexpr qreal kNavigationButtonRadius = 18;
constexpr char kDefaultAddressPlaceholder[] = "Search or enter URL";

// A missing or unknown mode gives a plain surface. handleCall does not read the mode again, so an
// update cannot turn one set of controls into another.
GlassMode modeOf(const EncodableMap& parameters) {
    const QString mode = textParameter(parameters, glass::kMode).value_or(glass::kModeSurface);
    if (mode == glass::kModeNavigation) {
        return GlassMode::Navigation;
    }
    if (mode == glass::kModeBrowser) {
        return GlassMode::Browser;
    }
    return GlassMode::Surface;
}

// Only size and weight change; the family and the other traits come from the base font. The size
// is in pixels because the layout is in fixed pixels as well.
QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

GlassControls::GlassControls(int64_t viewId, const EncodableValue& creationParameters,
                             toolkit::BinaryMessenger* messenger, toolkit::PlatformSettings* settings,
                             QWidget* parent)
    : QWidget(parent)
    , m_channel(std::make_unique<toolkit::MethodChannel>(messenger, channelName(viewId)))
    , m_settings(settings) {
    setObjectName("glassControls");
    setAttribute(Qt::WA_TranslucentBackground);
    // The order matters from here on: the mode is read from the parameters, buildControls depends
    // on the mode, and applyParameters touches widgets that buildControls creates. Creation
    // parameters that are not a map count as an empty one, which yields a surface with default
    // values.
    m_parameters = textKeyedMap(creationParameters).value_or(EncodableMap{});
    m_mode = modeOf(m_parameters);
    buildControls();
    QPointer<GlassControls> self(this);
    m_channel->setMethodCallHandler(
        [self](const toolkit::MethodCall& call, std::shared_ptr<toolkit::MethodResult> result) {
            // A call that arrives after the widget is gone still gets an answer, so the caller is
            // not left waiting.
            if (!self) {
                result->success();
                return;
            }
            self->handleCall(call, result);
        });
    applyParameters();
}

// The channel's destructor stops listening.
GlassControls::~GlassControls() = default;

// The view id makes the name distinct for each view: id 7 gives the prefix followed by "7".
QString GlassControls::channelName(int64_t viewId) {
    return glass::kChannelPrefix + QString::number(viewId);
}

void GlassControls::handleCall(const toolkit::MethodCall& call,
                               const std::shared_ptr<toolkit::MethodResult>& result) {
    if (call.method == glass::kUpdate) {
        auto parameters = textKeyedMap(call.arguments);
        // Arguments that are not a map leave the current parameters and controls untouched.
        if (!parameters) {
            result->notImplemented();
            return;
        }
        // The map is replaced, not merged. A key left out of an update returns to its default:
        // without the loading key, for example, the reload button shows its arrow again.
        m_parameters = std::move(*parameters);
        applyParameters();
        result->success();
        return;
    }
    if (call.method == glass::kEditAddress) {
        if (m_mode != GlassMode::Browser) {
            result->notImplemented();
            return;
        }
        startAddressEditing();
        // This reply means that editing has begun. The focus is taken later from the event loop,
        // and its outcome is reported by addressFocusReported.
        result->success();
        return;
    }
    if (call.method == glass::kRenderer) {
        result->success(EncodableValue(QString::fromUtf8(glass::kRendererFallback)));
        return;
    }
    result->notImplemented();
}

void GlassControls::send(const QString& method, const EncodableValue& arguments) {
    m_channel->sendMethod(method, arguments);
}

// Panel and content are appended together, so one index finds both. layoutControls relies on that
// and on the order of creation.
GlassPanel* GlassControls::makeGlass(qreal radius) {
    auto* glass = new GlassPanel(radius, this);
    m_glasses.append(glass);
    m_contents.append(glass->content());
    return glass;
}

GlassButton* GlassControls::makeSymbolButton(QWidget* parent, const QString& symbol) {
    auto* button = new GlassButton(parent);
    button->setSymbol(symbol);
    button->setSymbolSize(22);
    return button;
}

void GlassControls::buildControls() {
    switch (m_mode) {
        case GlassMode::Surface: {
            // The radius is read only here, so a later update does not change it.
            makeGlass(numberParameter(m_parameters, glass::kRadius).value_or(kDefaultRadius));
            // Clicks and scrolls pass through to what lies below.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            // The search also reaches the panel's own descendants, so it has to run after
            // makeGlass.
            for (QWidget* child : findChildren<QWidget*>()) {
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
            return;
        }
        case GlassMode::Navigation: {
            GlassPanel* panel = makeGlass(kDefaultRadius);
            const QStringList labels =
                textListParameter(m_parameters, glass::kLabels).value_or(QStringList{});
            // The number of tabs is fixed here by the labels given at creation. Later updates
            // change the titles, symbols and colours of these buttons but neither add nor remove
            // any.
            for (int i = 0; i < labels.size(); ++i) {
                auto* button = new GlassButton(panel->content());
                button->setObjectName(QStringLiteral("navigationButton%1").arg(i));
                button->setText(labels[i]);
                button->setSymbolPlacement(GlassButton::SymbolPlacement::Above);
                button->setFont(sizedFont(font(), 12, QFont::Medium));
                button->setTabOfSet(true);
                // The set is one Tab stop; the arrow keys move between its tabs.
                button->installEventFilter(this);
                // The index is captured by value, since the loop variable is gone by the time of
                // the click. The click only reports the index; the highlight moves when an update
                // brings the new selection.
                connect(button, &GlassButton::clicked, this,
                        [this, i] { send(glass::kSelected, EncodableValue(int64_t(i))); });
                m_navigation.append(button);
            }
            return;
        }
        case GlassMode::Browser: {
            // layoutControls addresses these by index: 0 holds the back button, 1 the address area
            // and 2 the tab count.
            GlassPanel* first = makeGlass(24);
            GlassPanel* middle = makeGlass(26);
            GlassPanel* last = makeGlass(24);

            m_back = makeSymbolButton(first->content(), "chevron.backward");
            m_back->setObjectName("back");
            connect(m_back, &GlassButton::clicked, this, [this] { send(glass::kBack); });

            m_menuButton = makeSymbolButton(middle->content(), "line.3.horizontal");
            m_menuButton->setObjectName("menuButton");
            // As a child of the menu button, the indicator is hidden along with it during address
            // editing and is placed in the button's own coordinates.
            m_downloadIndicator = new BrowserDownloadIndicator(m_settings, m_menuButton);
            connect(m_menuButton, &GlassButton::clicked, this, [this] { openMenu(); });

            m_reload = makeSymbolButton(middle->content(), "arrow.clockwise");
            m_reload->setObjectName("reload");
            connect(m_reload, &GlassButton::clicked, this, [this] { send(glass::kReload); });

            m_host = new GlassButton(middle->content());
            m_host->setObjectName("host");
            m_host->setFont(sizedFont(font(), 15, QFont::Medium));
            m_host->setElideMode(Qt::ElideMiddle);
            connect(m_host, &GlassButton::clicked, this, [this] { startAddressEditing(); });

            m_input = new QLineEdit(middle->content());
            m_input->setObjectName("addressInput");
            // The field shares the middle glass with the host, menu and reload buttons;
            // startAddressEditing swaps them for it.
            m_input->hide();
            m_input->setFrame(false);
            m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
            m_input->setStyleSheet("QLineEdit { background: transparent; border: none; }");
            m_input->setFont(sizedFont(font(), 16, QFont::Normal));
            m_input->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // Addresses read left to right whatever the bar's direction.
            m_input->setLayoutDirection(Qt::LeftToRight);
            m_input->installEventFilter(this);
            // textEdited fires for the user's changes but not for setText, so filling in the
            // address from an update does not count as typing.
            connect(m_input, &QLineEdit::textEdited, this, [this] { m_textEditingStarted = true; });
            connect(m_input, &QLineEdit::returnPressed, this, [this] { submitAddress(); });

            m_tabs = new GlassButton(last->content());
            m_tabs->setObjectName("tabs");
            m_tabs->setText("1");
            m_tabs->setFont(sizedFont(font(), 16, QFont::DemiBold));
            connect(m_tabs, &GlassButton::clicked, this, [this] { send(glass::kTabs); });
            return;
        }
    }
}

bool GlassControls::isDark() const {
    return boolParameter(m_parameters, glass::kDark).value_or(false);
}

QColor GlassControls::labelColor() const {
    return isDark() ? QColor(245, 245, 247) : QColor(29, 29, 31);
}

QColor GlassControls::accentColor() const {
    return isDark() ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QColor GlassControls::accentTextColor() const {
    // The accent's high-contrast variant: the plain accent reads at about 3.3 : 1 on its own
    // 12 % wash, these at 4.5 : 1 or more.
    return isDark() ? QColor(64, 156, 255) : QColor(0, 64, 221);
}

// Safe to repeat with the same parameters: everything is derived again from the map, and the
// accessibility setters announce only real changes.
void GlassControls::applyParameters() {
    const bool dark = isDark();
    // Child widgets inherit these colours: the buttons draw their focus outline with WindowText,
    // and the address field uses the text and placeholder roles.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, labelColor());
    p.setColor(QPalette::Text, labelColor());
    p.setColor(QPalette::ButtonText, labelColor());
    p.setColor(QPalette::PlaceholderText, dark ? QColor(235, 235, 245, 110) : QColor(60, 60, 67, 110));
    p.setColor(QPalette::Highlight, accentColor());
    setPalette(p);
    for (GlassPanel* glass : m_glasses) {
        glass->setDark(dark);
    }

    if (m_mode == GlassMode::Navigation) {
        const QStringList labels = textListParameter(m_parameters, glass::kLabels).value_or(QStringList{});
        const QStringList symbols = textListParameter(m_parameters, glass::kSymbols).value_or(QStringList{});
        // Without an index the first tab is selected; an index beyond the last tab matches none,
        // and no tab is highlighted.
        const int64_t selected = integerParameter(m_parameters, glass::kSelectedIndex).value_or(0);
        const bool vertical = boolParameter(m_parameters, glass::kVertical).value_or(false);
        for (int i = 0; i < m_navigation.size(); ++i) {
            GlassButton* button = m_navigation[i];
            const bool isSelected = i == selected;
            // The lists may be shorter than the row of buttons, so each access is checked and a
            // missing entry becomes an empty string.
            const QString title = i < labels.size() ? labels[i] : QString();
            button->setText(title);
            button->setSymbol(i < symbols.size() ? symbols[i] : QString());
            button->setSymbolPlacement(vertical ? GlassButton::SymbolPlacement::Before
                                                : GlassButton::SymbolPlacement::Above);
            button->setTint(isSelected ? accentTextColor() : labelColor());
            button->setCornerRadius(kNavigationButtonRadius);
            QColor background = accentColor();
            background.setAlphaF(0.12);
            button->setBackground(isSelected ? background : QColor(Qt::transparent));
            button->setAccessibleName(title);
            // The value and the state are both set, but on a switch from tab 0 to tab 2 only those
            // two buttons send events, because the others keep what they had.
            button->setAccessibleValue(isSelected ? "1" : "0");
            button->setSelected(isSelected);
            // Command+1 to 5 on the Mac are Ctrl+1 to 5 here; the tooltip says which.
            const QKeySequence shortcut(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + i)));
            // The key codes for 1 to 9 are consecutive, so i = 8 gives 9. A tenth tab would run
            // past the digits, hence the title alone from i = 9.
            button->setToolTip(
                i < 9 ? title + QStringLiteral("  ") + shortcut.toString(QKeySequence::NativeText) : title);
        }
        // Runs after the loop because it reads the selected state set there.
        updateNavigationStops();
    } else if (m_mode == GlassMode::Browser) {
        const QHash<QString, QString> labels =
            textMapParameter(m_parameters, glass::kLabels).value_or(QHash<QString, QString>{});
        const QString url = textParameter(m_parameters, glass::kUrl).value_or(QString());
        // An empty host makes the button show the placeholder in the placeholder colour, so it
        // reads as a prompt and not as an address.
        const QString host = shownHost(url);
        const QString placeholder = labels.value(glass::kLabelAddress, kDefaultAddressPlaceholder);
        m_host->setText(host.isEmpty() ? placeholder : host);
        m_host->setTint(host.isEmpty() ? p.color(QPalette::PlaceholderText) : labelColor());
        m_host->setAccessibleName(labels.value(glass::kLabelAddress));
        // The visible text is only the host, so the full address is passed on for screen readers.
        m_host->setAccessibleValue(url);
        m_input->setPlaceholderText(placeholder);

        m_back->setTint(labelColor());
        m_back->setSymbolMirrored(boolParameter(m_parameters, glass::kRtl).value_or(false));
        m_back->setAccessibleName(labels.value(glass::kLabelBack));

        const int64_t state = integerParameter(m_parameters, glass::kDownloadState).value_or(0);
        m_menuButton->setTint(labelColor());
        // During and just after downloads the symbol is cleared to make room for the ring, and the
        // button's spoken name becomes the download description.
        if (state != 0) {
            m_menuButton->setSymbol(QString());
            m_menuButton->setAccessibleName(
                textParameter(m_parameters, glass::kDownloadDescription).value_or(QString()));
        } else {
            m_menuButton->setSymbol("line.3.horizontal");
            m_menuButton->setAccessibleName(labels.value(glass::kLabelMenu));
        }
        m_downloadIndicator->setVisible(state != 0);
        m_downloadIndicator->setDark(dark);
        // Missing progress is passed on as no value, which differs from 0: the indicator then
        // shows its spinning arc instead of an empty ring.
        m_downloadIndicator->showDownload(
            int(state), int(integerParameter(m_parameters, glass::kDownloadCount).value_or(0)),
            numberParameter(m_parameters, glass::kDownloadProgress));

        const bool loading = boolParameter(m_parameters, glass::kLoading).value_or(false);
        // Only the symbol and not the message changes: a click sends the same reload method in
        // both looks.
        m_reload->setSymbol(loading ? "xmark" : "arrow.clockwise");
        m_reload->setTint(labelColor());
        m_reload->setAccessibleName(labels.value(glass::kLabelReload));

        m_tabs->setText(QString::number(integerParameter(m_parameters, glass::kTabCount).value_or(1)));
        m_tabs->setTint(labelColor());
        m_tabs->setAccessibleName(labels.value(glass::kLabelTabs));

        // An update may arrive while the user is typing, and setting the text then would wipe out
        // the entry.
        if (!m_editingAddress) {
            m_input->setText(url);
        }
    }
    // Comes last because direction and orientation are read from the new parameters and may have
    // changed without a resize.
    layoutControls();
    update();
}

QString GlassControls::shownHost(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        return {};
    }
    QString host = parsed.host();
    if (host.startsWith("www.")) {
        host.remove(0, 4);
    }
    return host;
}

void GlassControls::resizeEvent(QResizeEvent*) {
    layoutControls();
}

// Derives every position from the current size, the parameters and m_editingAddress, so it must be
// called again whenever one of them changes.
void GlassControls::layoutControls() {
    const int w = width();
    const int h = height();
    if (m_mode != GlassMode::Browser) {
        if (m_glasses.isEmpty()) {
            return;
        }
        m_glasses.first()->setGeometry(0, 0, w, h);
        m_contents.first()->setGeometry(0, 0, w, h);
        const bool vertical = boolParameter(m_parameters, glass::kVertical).value_or(false);
        const int n = int(m_navigation.size());
        for (int i = 0; i < n; ++i) {
            // Vertical tabs are 52 high in steps of 60, which leaves gaps of 8: the third starts
            // at 136 and ends at 188.
            if (vertical) {
                m_navigation[i]->setGeometry(8, 16 + 60 * i, w - 16, 52);
            } else {
                // Each position is rounded from the exact slot width, so rounding errors do not
                // add up along the row. At width 408 with four tabs a slot is 100 and the tabs
                // start at 4, 104, 204 and 304. An empty row never gets here, so n is not zero.
                const qreal slot = qreal(w - 8) / n;
                m_navigation[i]->setGeometry(qRound(4 + slot * i), 4, qRound(slot), h - 8);
            }
        }
        return;
    }
    const bool editing = m_editingAddress;
    const bool rtl = boolParameter(m_parameters, glass::kRtl).value_or(false);
    // The side glasses take 58 at each end: a margin of 2, the glass of 48 and a gap of 8. At
    // width 400 the middle glass is 284 wide and spans 58 to 342, with the last glass at 350.
    // While editing it takes 396, starting at 2. A very narrow bar keeps a middle of at least 80.
    const int g = editing ? w - 4 : qMax(w - 116, 80);
    m_glasses[0]->setGeometry(rtl ? w - 50 : 2, 8, 48, 48);
    m_glasses[0]->setVisible(!editing);
    m_glasses[1]->setGeometry(editing ? 2 : 58, 6, g, 52);
    m_glasses[2]->setGeometry(rtl ? 2 : w - 50, 8, 48, 48);
    m_glasses[2]->setVisible(!editing);
    // Each content view fills its glass.
    for (int i = 0; i < m_glasses.size(); ++i) {
        m_contents[i]->setGeometry(QRect(QPoint(0, 0), m_glasses[i]->size()));
    }
    m_back->setGeometry(QRect(QPoint(0, 0), m_glasses[0]->size()));
    m_tabs->setGeometry(QRect(QPoint(0, 0), m_glasses[2]->size()));
    m_menuButton->setGeometry(rtl ? g - 46 : 2, 4, 44, 44);
    // Uses the size just given to the menu button, so it has to follow that call.
    m_downloadIndicator->setGeometry(m_menuButton->rect());
    m_reload->setGeometry(rtl ? 2 : g - 44, 4, 42, 44);
    // From left to right with g = 284, the menu button ends at 46, the host spans 46 to 240 and
    // the reload button starts at 240. At the minimum g of 80 the difference is negative, so the
    // width is held at 0.
    m_host->setGeometry(46, 4, qMax(g - 90, 0), 44);
    m_input->setGeometry(16, 14, g - 32, 30);
}

void GlassControls::openMenu() {
    // The state is read at the click, so one connection serves both uses: any state other than 0
    // opens the downloads, while 0 or a missing state opens the menu.
    const auto state = integerParameter(m_parameters, glass::kDownloadState);
    send(state && *state != 0 ? glass::kDownloads : glass::kMenu);
}

// Reached from a click on the host and from the channel. Both flags are set before layoutControls,
// which reads m_editingAddress to widen the middle glass and hide the outer ones.
void GlassControls::startAddressEditing() {
    if (m_mode != GlassMode::Browser) {
        return;
    }
    m_textEditingStarted = false;
    m_editingAddress = true;
    m_host->hide();
    m_menuButton->hide();
    m_reload->hide();
    m_input->show();
    layoutControls();
    // After the event that started editing, so the click or message has finished.
    QPointer<GlassControls> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // By the time this runs the widget may have been destroyed or the editing ended, so
            // both are checked again.
            if (self && self->m_editingAddress) {
                self->focusAddressField();
            }
        },
        Qt::QueuedConnection);
}

void GlassControls::focusAddressField() {
    layoutControls();
    m_input->setFocus(Qt::OtherFocusReason);
    // With everything selected, the first key typed replaces the old address.
    m_input->selectAll();
    // Asks which widget holds the focus within its window, which can be the field even while the
    // window itself is not active.
    const bool accepted = m_input->window()->focusWidget() == m_input;
    syslog(LOG_NOTICE, "VELTORA_GLASS_ADDRESS_FOCUS accepted=%d", accepted ? 1 : 0);
    emit addressFocusReported(accepted);
}

void GlassControls::endAddressEditing() {
    // The flag is cleared before the field is hidden. Hiding a focused field sends it a FocusOut,
    // and eventFilter would otherwise take that as a second end of editing.
    m_editingAddress = false;
    m_textEditingStarted = false;
    m_input->hide();
    m_host->show();
    m_menuButton->show();
    m_reload->show();
    layoutControls();
}

void GlassControls::submitAddress() {
    // The text is copied before the field is closed and sent as typed, without being checked or
    // completed here.
    const QString typed = m_input->text();
    endAddressEditing();
    send(glass::kNavigate, EncodableValue(typed));
}

// Keeps one tab reachable with the Tab key: the focused one if there is one, else the selected
// one, else the first. The focused tab comes first so that an update does not move the stop away
// from the user.
void GlassControls::updateNavigationStops() {
    GlassButton* stop = nullptr;
    for (GlassButton* button : m_navigation) {
        if (button->hasFocus()) {
            stop = button;
        }
    }
    for (GlassButton* button : m_navigation) {
        if (!stop && button->isSelected()) {
            stop = button;
        }
    }
    if (!stop && !m_navigation.isEmpty()) {
        stop = m_navigation.first();
    }
    for (GlassButton* button : m_navigation) {
        button->setFocusPolicy(button == stop ? Qt::TabFocus : Qt::NoFocus);
    }
}

bool GlassControls::moveAlongNavigation(GlassButton* from, int key) {
    const qsizetype count = m_navigation.size();
    const qsizetype at = m_navigation.indexOf(from);
    if (at < 0 || count == 0) {
        return false;
    }
    qsizetype next = at;
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            // Adding count before the remainder keeps the result from going negative: with five
            // tabs, going back from 0 gives 4, and going on from 4 gives 0.
            next = (at + count - 1) % count;
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            next = (at + 1) % count;
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = count - 1;
            break;
        default:
            return false;
    }
    // setFocus works despite the NoFocus policy of the target. It must precede
    // updateNavigationStops, which looks for the focused button. Only the focus moves; nothing is
    // selected or sent until the tab is pressed.
    m_navigation[next]->setFocus(Qt::TabFocusReason);
    updateNavigationStops();
    return true;
}

bool GlassControls::eventFilter(QObject* watched, QEvent* event) {
    if (auto* button = qobject_cast<GlassButton*>(watched); button && m_navigation.contains(button)) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Keys with a modifier are left alone so that shortcuts still work. Returning true
            // keeps a handled arrow key from the button's own key handling.
            if (key->modifiers() == Qt::NoModifier && moveAlongNavigation(button, key->key())) {
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The focus outline is part of the button's painting, so it has to be redrawn when the
            // focus comes or goes.
            button->update();
        }
    }
    if (watched == m_input && m_editingAddress) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape closes the field without sending a navigation, and the key goes no further.
            endAddressEditing();
            return true;
        }
        // A field that got the focus but no typing stays open when the focus moves on.
        if (event->type() == QEvent::FocusOut && m_textEditingStarted) {
            // Unlike Escape, this event is not consumed, so the field still handles its own loss
            // of focus.
            endAddressEditing();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace veltora::host
