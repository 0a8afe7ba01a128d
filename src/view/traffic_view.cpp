// SPDX-License-Identifier: MIT
// The traffic view as a widget: its state, its font and what a change of the font does.
#include "view/traffic_view_impl.h"

#include "view/traffic_view_accessible.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScrollBar>

namespace quay {

namespace {

// What the column arithmetic needs of any font the view is given: every character one advance
// wide, nothing kerned or shaped together.
QFont withFixedColumns(QFont font) {
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// "Lucida Console" 9 pt where installed, else the system's fixed-pitch font at 9 pt.
QFont trafficFont() {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Lucida Console"), Qt::CaseInsensitive)
        ? QFont(QStringLiteral("Lucida Console"))
        : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return withFixedColumns(font);
}

} // namespace

TrafficView::Impl::Impl(TrafficView *view) : view(view) {
    hexDump.setSource(0, [this](std::int64_t from, std::int64_t to, std::string &out) {
        readDumped(from, to, out);
    });
    hexDump.setColor(defaultColor);
    frameTimer.setSingleShot(true);
    QObject::connect(&frameTimer, &QTimer::timeout, view, [view] { view->viewport()->update(); });
    // A scroll the reader makes (wheel, scroll bar, keys) decides whether the view follows
    // the end; the view's own scrolling happens under settingScroll.
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, [this](int value) {
        if (settingScroll != 0)
            return;
        if (wrapping)
            wrappedScrollMoved(value);
        else
            followEnd = value >= this->view->verticalScrollBar()->maximum();
    });
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, view, [this](int value) {
        if (settingScroll != 0)
            return;
        leftColumn = value >= this->view->horizontalScrollBar()->maximum()
            ? maxLeftColumn
            : std::min(maxLeftColumn, std::int64_t{value} * columnStep);
        followSideways = lastLineEndInView();
    });
    setUpWrapping();
}

TrafficView::TrafficView(QWidget *parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Impl>(this)) {
    setFont(trafficFont());
    installTrafficViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Always on, so that a change of the text never changes the viewport's size.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QColor(kBackgroundColor));
    colors.setColor(QPalette::Text, QColor(kDefaultTextColor));
    setPalette(colors);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent); // paintEvent fills the background
    viewport()->setCursor(Qt::IBeamCursor);
    d->updateFontMetrics();
}

TrafficView::~TrafficView() { d->takeBackPrimarySelection(); }

void TrafficView::Impl::updateFontMetrics() {
    const QFontMetricsF metrics(view->font());
    advance = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    lineHeight = std::max(1, qCeil(metrics.lineSpacing()));
    ascent = qCeil(metrics.ascent());
    metricsDirty = true;
}

void TrafficView::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const QFont wanted = withFixedColumns(font());
        if (wanted != font() || wanted.styleStrategy() != font().styleStrategy()) {
            setFont(wanted); // comes back here with the settings in place
            return;
        }
        d->updateFontMetrics();
        d->scheduleRepaint();
    }
}

} // namespace quay
