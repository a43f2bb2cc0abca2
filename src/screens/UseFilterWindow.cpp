/*
 * Writes the convolver set-ups for one filter and shows the resulting files, instructions and
 * headroom figures. useFilter() stores the rate and name, fills the chooser and shows the window;
 * writeSetups() then works from those two fields. The chooser and the "Write Again" button lead to
 * the same writeSetups(), so the fields have to be set before either is used.
 */
#include "UseFilterWindow.h"

#include "analysis/ConvolverSetups.h"
#include "engine/RunRecord.h"
#include "settings/Options.h"
#include "tools/ToolFolder.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

UseFilterWindow::UseFilterWindow(Options &options, QWidget *parent) : QWidget(parent, Qt::Window), options(options)
{
    setWindowTitle(QStringLiteral("Use This Filter"));
    auto *layout = new QVBoxLayout(this);
    cboFilter = new QComboBox;
    cboFilter->setToolTip(QStringLiteral("The filter to write the set-ups for"));
    cboFilter->setVisible(false);
    // activated() reports only a choice made by the user, so filling the chooser in useFilter()
    // does not set off a write for each change.
    connect(cboFilter, &QComboBox::activated, this, [this] {
        name = cboFilter->currentData().toString();
        writeSetups();
    });
    lblFilter = new QLabel;
    lblFilter->setWordWrap(true);
    txtSetups = new QTextBrowser;
    // Keeps the text view from following a link and replacing the listed set-ups.
    txtSetups->setOpenLinks(false);
    btnWrite = new QPushButton(QStringLiteral("Write Again"));
    btnWrite->setToolTip(QStringLiteral("Write the set-ups once more, for instance after the filter was made again"));
    connect(btnWrite, &QPushButton::clicked, this, &UseFilterWindow::writeSetups);
    lblStatus = new QLabel;
    lblStatus->setWordWrap(true);
    layout->addWidget(cboFilter, 0, Qt::AlignLeft);
    layout->addWidget(lblFilter);
    layout->addWidget(txtSetups, 1);
    layout->addWidget(btnWrite, 0, Qt::AlignRight);
    layout->addWidget(lblStatus);
    resize(640, 520);
}

void UseFilterWindow::useFilter(const QString &filterRate, const QString &filterName, const QStringList &others)
{
    rate = filterRate;
    name = filterName;
    QStringList names = others;
    // The wanted filter has to be in the list for indexOf() below to find it. With no others the
    // list is just "SOFT" and the chooser stays hidden; with "SOFT" and "NORMAL" it appears.
    if (!names.contains(name))
        names.prepend(name);
    cboFilter->clear();
    for (const QString &each : names)
        cboFilter->addItem(ToolFolder::stereoFilterName(rate, each), each);
    cboFilter->setCurrentIndex(int(names.indexOf(name)));
    cboFilter->setVisible(names.size() > 1);
    // The plain file name stands here until writeSetups() succeeds and adds the figures.
    lblFilter->setText(ToolFolder::stereoFilterName(rate, name));
    // The window may already be open behind others, so it is also raised and activated.
    show();
    raise();
    activateWindow();
    writeSetups();
}

void UseFilterWindow::writeSetups()
{
    const QString filterFile = ToolFolder::stereoFilterName(rate, name);
    const auto root = options.getRoomCorrectionRootPath();
    // Cleared before anything can fail, so old set-ups do not stay on view beside an error
    // message.
    txtSetups->clear();
    if (!root) {
        lblStatus->setText(filterFile + QStringLiteral(": no tool folder is chosen"));
        return;
    }
    const auto outcome = ConvolverSetups::write({*root, rate, name}, QDir::homePath());
    // This failure concerns the whole write, so there are no figures or files to show; failures of
    // single set-ups are handled in the loop below.
    if (!outcome.failure.isEmpty()) {
        lblStatus->setText(QStringLiteral("No set-ups written: ") + outcome.failure);
        return;
    }
    const Headroom &h = outcome.headroom;
    // The peak is shown with four decimals, so 0.98766 reads 0.9877. All four texts go into one
    // arg() call, so a percent sign in the file name is not taken for a place marker.
    lblFilter->setText(QStringLiteral("%1: largest gain %2, peak sample %3, recommended preamp %4")
                           .arg(filterFile, RunRecord::decibelsText(h.largestGainDb),
                                QString::number(h.peakSample, 'f', 4), RunRecord::decibelsText(h.recommendedPreampDb)));
    QString html;
    QStringList failures;
    for (const auto &setup : outcome.setups) {
        // One failed set-up does not hide the rest: its reason goes to the status line and the
        // loop moves on.
        if (!setup.ok()) {
            failures << setup.convolver + QStringLiteral(": ") + setup.failure;
            continue;
        }
        // Names, paths and instructions are escaped because they are inserted into HTML, where an
        // ampersand or angle bracket in a folder name would be read as markup.
        html += QStringLiteral("<h3>") + setup.convolver.toHtmlEscaped() + QStringLiteral("</h3><p>");
        for (const QString &file : setup.files)
            html += QStringLiteral("<code>") + file.toHtmlEscaped() + QStringLiteral("</code><br>");
        html += QStringLiteral("</p><p>") + setup.instructions.toHtmlEscaped() + QStringLiteral("</p>");
    }
    txtSetups->setHtml(html);
    // The success message appears only if no set-up failed; otherwise the line lists the reasons,
    // while the text view still shows the set-ups that worked.
    lblStatus->setText(failures.isEmpty() ? QStringLiteral("Set-ups written beside ") + filterFile
                                          : failures.join(QStringLiteral("; ")));
}
