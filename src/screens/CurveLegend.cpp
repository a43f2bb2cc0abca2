#include "CurveLegend.h"

#include "CurvePlot.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int swatchWidth = 22;
constexpr int swatchHeight = 10;
// Wide enough for "Right CUSTOM_12 positions" in the usual fonts, wider ones (DejaVu) too; longer names
// elide in the middle.
constexpr int widestLegend = 224;

QIcon swatch(const PlotCurve &curve)
{
    QPixmap pixmap(swatchWidth, swatchHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A band shows as its shading, so it is not taken for a line.
    if (!curve.lowerPoints.isEmpty()) {
        QColor shade = curve.colour;
        shade.setAlphaF(0.25);
        painter.fillRect(QRectF(0, 1, swatchWidth, swatchHeight - 2), shade);
    }
    QPen pen(curve.colour);
    pen.setWidthF(2.0);
    pen.setStyle(curve.style);
    painter.setPen(pen);
    painter.drawLine(QPointF(0, swatchHeight / 2.0), QPointF(swatchWidth, swatchHeight / 2.0));
    return QIcon(pixmap);
}
} // namespace

CurveLegend::CurveLegend(CurvePlot &shownPlot, QWidget *parent) : QListWidget(parent), plot(shownPlot)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(swatchWidth, swatchHeight));
    setUniformItemSizes(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumHeight(0);
    setToolTip(QStringLiteral("Click a curve to show or hide it"));
    connect(&plot, &CurvePlot::curvesReplaced, this, &CurveLegend::rebuild);
    connect(&plot, &CurvePlot::curveVisibilityChanged, this, &CurveLegend::markShown);
    connect(this, &QListWidget::itemClicked, this, &CurveLegend::toggle);
    rebuild();
}

QListWidgetItem *CurveLegend::entry(const QString &name) const
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(Qt::UserRole).toString() == name)
            return item(row);
    }
    return nullptr;
}

void CurveLegend::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && currentItem()) {
        toggle(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CurveLegend::rebuild()
{
    const int scrolled = verticalScrollBar()->value();
    clear();
    for (const PlotCurve &curve : plot.curveList()) {
        const QString shown = curve.note.isEmpty() ? curve.name : curve.name + QLatin1Char(' ') + curve.note;
        auto *entryItem = new QListWidgetItem(swatch(curve), shown, this);
        // The curve is known by its name; the note may change with every refresh.
        entryItem->setData(Qt::UserRole, curve.name);
        // The tick shows the state; clicks go through toggle() so a click on
        // the text works as well as one on the box.
        entryItem->setFlags(Qt::ItemIsEnabled);
        entryItem->setToolTip(shown);
        markShown(curve.name, plot.isCurveVisible(curve.name));
    }
    // As wide as the longest name needs, so the plot keeps the rest.
    const int wanted = sizeHintForColumn(0) + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 4;
    setFixedWidth(std::clamp(wanted, 100, widestLegend));
    verticalScrollBar()->setValue(scrolled);
}

void CurveLegend::markShown(const QString &name, bool shown)
{
    QListWidgetItem *entryItem = entry(name);
    if (!entryItem)
        return;
    entryItem->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    // A hidden curve's entry fades, as its line has gone from the plot.
    QColor text = palette().color(QPalette::Text);
    if (!shown)
        text.setAlphaF(0.45);
    entryItem->setForeground(text);
}

void CurveLegend::toggle(QListWidgetItem *entryItem)
{
    if (entryItem) {
        const QString name = entryItem->data(Qt::UserRole).toString();
        plot.setCurveVisible(name, !plot.isCurveVisible(name));
    }
}
