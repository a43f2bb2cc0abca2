/*
 * Builds the tab in which a target curve is edited, loaded from a preset, imported or exported.
 * The child widgets are made through getters that hand their field and a maker to
 * TabPlumbing::lazy, so code here goes through the getters and not the fields, which start as
 * null. The designer and the loader are joined in this class: a clicked preset comes back through
 * drawTarget(), and an edit in the designer clears the loader's selection. Import draws into the
 * designer, while export reads the curve from the shared Options and not from the graph.
 */
#include "TargetDesignerPanel.h"

#include "TabPlumbing.h"
#include "TargetDesigner.h"
#include "TargetLoader.h"
#include "engine/CalibrationFile.h"
#include "settings/Options.h"
#include "settings/OptionsRecord.h"
#include "target/TargetImport.h"
#include "target/Targets.h"
#include "tools/CheckedWrite.h"
#include "tools/NumberText.h"
#include "tools/ToolFolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const QString pointsFileFilter = QStringLiteral("Points files (*.txt);;All files (*)");

} // namespace

TargetDesignerPanel::TargetDesignerPanel(Options &options, QWidget *parent) : QWidget(parent), options(options)
{
    initialize();
    // A stored curve goes straight to the designer and no preset button is clicked. Without one,
    // the click on Flat does both jobs: it selects the button and, through drawTarget(), draws the
    // curve.
    if (auto stored = options.getPoints())
        getTargetDesigner()->drawTarget(std::move(stored));
    else
        getTargetLoader()->setSelectedTarget(TargetNames::Flat);
}

void TargetDesignerPanel::initialize()
{
    resize(800, 600);
    auto *layout = new QGridLayout(this);
    TabPlumbing::place(layout, getTargetDesigner(), {.row = 0});
    // No other row gets a stretch here, so extra window height goes to the graph and not to the
    // rows below it.
    layout->setRowStretch(0, 50);
    layout->setColumnStretch(0, 50);
    TabPlumbing::place(layout, getTargetLoader(), {.row = 1, .anchor = Qt::AlignCenter});
    TabPlumbing::place(layout, getPnlPointsFile(), {.row = 2});
}

TargetDesigner *TargetDesignerPanel::getTargetDesigner()
{
    return TabPlumbing::lazy(targetDesigner, [this] {
        auto *made = new TargetDesigner(options, this);
        connect(made, &TargetDesigner::pointerReadoutChanged, this,
                [this](const QString &text) { getLblPointer()->setText(text); });
        // An edited curve is no longer the preset it came from.
        connect(made, &TargetDesigner::curveEdited, this, [this] { getTargetLoader()->clearSelection(); });
        return made;
    });
}

TargetLoader *TargetDesignerPanel::getTargetLoader()
{
    return TabPlumbing::lazy(targetLoader, [this] { return new TargetLoader(*this); });
}

QWidget *TargetDesignerPanel::getPnlPointsFile()
{
    return TabPlumbing::lazy(pnlPointsFile, [this] {
        auto *made = new QWidget(this);
        auto *row = new QHBoxLayout(made);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(getLblPointer());
        // The status label takes the spare width, which keeps the two buttons at the right end
        // whatever the length of the message.
        row->addWidget(getLblStatus(), 1);
        row->addWidget(getBtnImportPoints());
        row->addWidget(getBtnExportPoints());
        return made;
    });
}

QLabel *TargetDesignerPanel::getLblPointer()
{
    return TabPlumbing::lazy(lblPointer, [this] {
        // The sample text below alone sets the minimum width, so it has to grow along with any
        // longer readout.
        auto *made = new QLabel(this);
        // Wide enough for the longest readout, so the row does not jump.
        made->setMinimumWidth(
            made->fontMetrics().horizontalAdvance(QStringLiteral("last point (half the sampling rate), -30.0 dB")));
        return made;
    });
}

QLabel *TargetDesignerPanel::getLblStatus()
{
    return TabPlumbing::lazy(lblStatus, [this] { return TabPlumbing::newStatusLabel(this); });
}

QPushButton *TargetDesignerPanel::getBtnImportPoints()
{
    return TabPlumbing::lazy(btnImportPoints, [this] {
        auto *made = new QPushButton(QStringLiteral("Import Points..."), this);
        connect(made, &QPushButton::clicked, this, &TargetDesignerPanel::importClicked);
        return made;
    });
}

QPushButton *TargetDesignerPanel::getBtnExportPoints()
{
    return TabPlumbing::lazy(btnExportPoints, [this] {
        auto *made = new QPushButton(QStringLiteral("Export Points..."), this);
        connect(made, &QPushButton::clicked, this, &TargetDesignerPanel::exportClicked);
        return made;
    });
}

// The loader's buttons end up here when clicked. A direct call draws the preset but leaves the
// radio buttons as they are; use the loader's setSelectedTarget() to have both change together.
void TargetDesignerPanel::drawTarget(TargetNames name)
{
    const Targets targets(options);
    getTargetDesigner()->drawTarget(targets.getTarget(name));
}

void TargetDesignerPanel::showStatus(const QString &text)
{
    TabPlumbing::showStatus(getLblStatus(), text);
}

void TargetDesignerPanel::importClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Target Points"), QString(),
                                                      pointsFileFilter, nullptr, QFileDialog::DontUseNativeDialog);
    // A cancelled dialog returns an empty path, and then neither the curve nor the status line
    // changes.
    if (!path.isEmpty())
        importPoints(path);
}

void TargetDesignerPanel::exportClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Target Points"), QString(),
                                                      pointsFileFilter, nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        exportPoints(path);
}

void TargetDesignerPanel::importPoints(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A points file is "frequency level" lines in rising order, the same
    // reading rules as a calibration file.
    const CalibrationFile file = CalibrationFile::read(path);
    // Copies the file's points into the importer's own point type. This also runs for a file that
    // could not be read properly, but the result is then not used.
    std::vector<TargetImport::Point> read;
    read.reserve(file.points().size());
    for (const auto &point : file.points())
        read.push_back({point.frequency, point.decibels});
    // The importer gets the designer's limits on point count and level and the settings' highest
    // frequency. An invalid file skips this check and gets an empty import as a placeholder.
    const TargetImport imported = file.isValid()
                                      ? TargetImport::from(read, {.fewestPoints = TargetDesigner::minimumPointsKept,
                                                                  .lowestLevel = TargetDesigner::lowestLevel,
                                                                  .highestFrequency = OptionsRecord::highestFrequency})
                                      : TargetImport();
    // The file's own fault takes precedence; the import's fault counts only once the file itself
    // was read as valid.
    const QString fault = file.isValid() ? imported.fault() : file.fault();
    if (!fault.isEmpty()) {
        // The fault has to read on after "it": a fault of "has too few points" would give "Could
        // not import a.txt: it has too few points; the curve is unchanged".
        showStatus(QStringLiteral("Could not import ") + name + QStringLiteral(": it ") + fault +
                   QStringLiteral("; the curve is unchanged"));
        // Leaving before the first drawTarget() call is what makes the words "the curve is
        // unchanged" true.
        return;
    }
    getTargetDesigner()->drawTarget(imported.points());
    // The imported curve did not come from a preset, so a button left selected would name the
    // wrong source.
    getTargetLoader()->clearSelection();
    showStatus(imported.summary(name));
}

void TargetDesignerPanel::exportPoints(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Taken from the settings, so what gets exported is the curve stored there. The result is
    // tested before use because there may be none.
    const auto points = options.copyPoints();
    if (!points) {
        showStatus(QStringLiteral("There is no target curve to export"));
        return;
    }
    const QString &eol = ToolFolder::textLineEnd;
    // Latin-1 gives one byte per character, and the bytes are handed on complete with the line
    // ends chosen by ToolFolder.
    const QByteArray bytes = Targets::pointsFileText(*points, exportRate, eol).toLatin1();
    // A failed export leaves an older file of that name as it was.
    if (const auto error = CheckedWrite::replace(path, bytes)) {
        showStatus(QStringLiteral("Could not export to ") + name + QStringLiteral(": ") + *error);
        return;
    }
    showStatus(QStringLiteral("Exported %1 points to %2, DRC's points file for %3 Hz")
                   .arg(points->getNumberOfFrequencyDataPoints())
                   .arg(name)
                   .arg(exportRate));
}
