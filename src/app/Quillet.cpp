#include "Quillet.h"

#include "help/HelpWindow.h"
#include "measurement/PreviousRecordings.h"
#include "measurement/ToolFolderCheck.h"
#include "screens/CustomizedFilterPanel.h"
#include "screens/RecordSweepPanel.h"
#include "screens/ResultsPanel.h"
#include "screens/StandardFiltersPanel.h"
#include "screens/TabPlumbing.h"
#include "screens/TargetDesignerPanel.h"
#include "settings/Options.h"
#include "tools/Diagnostics.h"
#include "tools/ToolFolder.h"
#include "tools/ToolFolderLock.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>

Quillet::Quillet() : rdoGrpInterfaceDriver(new QActionGroup(this))
{
    rdoGrpInterfaceDriver->setExclusive(true);
    setWindowIcon(QIcon(QStringLiteral(":/music_green.png")));
    options = std::make_unique<Options>();
    options->initOptions();
    // From here on what the core reports also reaches the window, whichever
    // thread reports it. Not before: a first start has no settings file, which
    // is no news, and a damaged one has its own words on the first tab.
    Diagnostics::setSink([this](const QString &line) { queueDiagnostic(line); });
    initialize();
    initializeOptions();
    restoreWindowGeometry();
    QStringList notices;
    if (const auto notice = options->takeLoadNotice())
        notices << *notice;
    notices << openToolFolder();
    if (!notices.isEmpty())
        rsp->setStatus(notices.join(QStringLiteral("; ")));
}

QStringList Quillet::openToolFolder()
{
    sessionLock.reset();
    const auto root = options->getRoomCorrectionRootPath();
    if (!root)
        return {};
    sessionLock = std::make_unique<ToolFolderLock>(*root, ToolFolderLock::Kind::session);
    if (sessionLock->tryTake() == ToolFolderLock::Outcome::heldElsewhere)
        return {QStringLiteral("Another Quillet has this tool folder open; a filter run here waits for its runs and "
                               "recordings, and a recording here cannot start during them")};
    // Only with the folder to itself: another window's recording sets its
    // files aside for as long as it lasts.
    const QStringList rates = PreviousRecordings::putBackInterrupted(*root);
    if (rates.isEmpty())
        return {};
    recheckFilterTabs();
    return {QStringLiteral("The earlier recordings at %1 are back in place: a recording that did not end had set "
                           "them aside")
                .arg(rates.join(QStringLiteral(", ")))};
}

Quillet::~Quillet()
{
    Diagnostics::setSink({});
    // The tabs hold references to the settings, so they go first.
    delete takeCentralWidget();
}

void Quillet::initialize()
{
    resize(800, 600);
    setMenuBar(getMnuDrcWrapper());
    setCentralWidget(getJContentPane());
    setWindowTitle(QStringLiteral("Quillet"));
    // Ctrl+Q goes through close(), so the settings are saved as on any close.
    // A window action rather than a menu item: the menus keep their items.
    auto *quit = new QAction(QStringLiteral("Quit"), this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
}

void Quillet::queueDiagnostic(const QString &line)
{
    // A report's line and its detail arrive one by one; they are shown together.
    std::lock_guard lock(diagnosticsMutex);
    const bool first = pendingDiagnostics.isEmpty();
    pendingDiagnostics << line;
    if (first)
        QMetaObject::invokeMethod(this, &Quillet::showDiagnostics, Qt::QueuedConnection);
}

void Quillet::showDiagnostics()
{
    QStringList lines;
    {
        std::lock_guard lock(diagnosticsMutex);
        lines.swap(pendingDiagnostics);
    }
    statusBar()->showMessage(lines.join(QLatin1Char(' ')));
}

void Quillet::restoreWindowGeometry()
{
    // Kept apart from the settings record, so that settings files written
    // before Quillet remembered its window still load unchanged. A missing or
    // damaged file leaves the first start's 800 by 600.
    const QSettings window(windowGeometryFileName, QSettings::IniFormat);
    const QByteArray geometry = window.value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty() && !restoreGeometry(geometry))
        resize(800, 600);
}

void Quillet::saveWindowGeometry() const
{
    QSettings window(windowGeometryFileName, QSettings::IniFormat);
    window.setValue(QStringLiteral("geometry"), saveGeometry());
    window.sync();
    if (window.status() != QSettings::NoError)
        Diagnostics::report(QStringLiteral("Could not remember the window's place in ") + windowGeometryFileName);
}

void Quillet::initializeOptions()
{
    // A working directory deeper than the system's path limit reads as empty;
    // taking that as the tool folder would resolve every tool from the root.
    const QString workingDirectory = QDir::currentPath();
    if (!options->getRoomCorrectionRoot() && workingDirectory.isEmpty())
        Diagnostics::report(QStringLiteral("The working directory cannot be read (is its path too long?); no tool "
                                           "folder is set. Choose one with Options > Set DRC Application Directory."));
    if (!options->getRoomCorrectionRoot() && !workingDirectory.isEmpty()) {
        options->setRoomCorrectionRoot(workingDirectory);
        // The filter tabs looked for the selected rate's impulse files while
        // they were built, before this default tool folder was known; without
        // a second look a first start would show them disabled although the
        // recordings are there.
        recheckFilterTabs();
    }
    // setChecked() does not trigger the item, so its action does not run.
    if (const auto driver = options->getDriverType()) {
        if (*driver == InterfaceDriverType::ASIO)
            getMnuRdoAsio()->setChecked(true);
        else
            getMnuRdoDirectSound()->setChecked(true);
    }
}

QWidget *Quillet::getJContentPane()
{
    if (!jContentPane) {
        jContentPane = new QWidget;
        auto *layout = new QGridLayout(jContentPane);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(getTabbedPaneMain(), 0, 0);
        layout->setRowStretch(0, 1);
        layout->setColumnStretch(0, 1);
    }
    return jContentPane;
}

QTabWidget *Quillet::getTabbedPaneMain()
{
    if (!tabbedPaneMain) {
        tabbedPaneMain = new QTabWidget;
        tabbedPaneMain->resize(800, 600);
        rsp = new RecordSweepPanel(*options);
        tabbedPaneMain->addTab(rsp, QStringLiteral("Record Sweep"));
        tdp = new TargetDesignerPanel(*options);
        tabbedPaneMain->addTab(tdp, QStringLiteral("Target Designer"));
        sfp = new StandardFiltersPanel(*options);
        tabbedPaneMain->addTab(sfp, QStringLiteral("Generate Standard Filters"));
        cfp = new CustomizedFilterPanel(*options);
        tabbedPaneMain->addTab(cfp, QStringLiteral("Generate Custom Filters"));
        // It refreshes itself whenever it is shown and watches the tool folder while it is.
        rp = new ResultsPanel(*options);
        tabbedPaneMain->addTab(rp, QStringLiteral("Results"));
        // The filter tabs and Results follow the rate just recorded, and open on the last one used.
        const auto selectRate = [this](const QString &rate) {
            TabPlumbing::selectRate(sfp->getCboSamplingRate(), rate);
            TabPlumbing::selectRate(cfp->getCboSamplingRate(), rate);
            rp->selectRate(rate);
        };
        if (const auto last = options->getSweepSettings().lastRate)
            selectRate(*last);
        connect(rsp, &RecordSweepPanel::recorded, this, selectRate);
        connect(rsp, &RecordSweepPanel::recordingsChanged, this, [this] {
            sfp->enableDisableGenerateFiltersButton();
            cfp->recheckToolFolder();
            rp->recheckToolFolder();
        });
    }
    return tabbedPaneMain;
}

QMenuBar *Quillet::getMnuDrcWrapper()
{
    if (!mnuDrcWrapper) {
        mnuDrcWrapper = new QMenuBar;
        mnuDrcWrapper->addMenu(getMnuOptions());
        mnuDrcWrapper->addMenu(getMnuHelp());
    }
    return mnuDrcWrapper;
}

QMenu *Quillet::getMnuOptions()
{
    if (!mnuOptions) {
        mnuOptions = new QMenu(QStringLiteral("Options"), this);
        rdoGrpInterfaceDriver->addAction(getMnuRdoAsio());
        rdoGrpInterfaceDriver->addAction(getMnuRdoDirectSound());
        mnuOptions->addAction(getMnuRdoAsio());
        mnuOptions->addAction(getMnuRdoDirectSound());
        mnuOptions->addAction(getMnuItmSetDrcDirectory());
    }
    return mnuOptions;
}

QMenu *Quillet::getMnuHelp()
{
    if (!mnuHelp) {
        mnuHelp = new QMenu(QStringLiteral("Help"), this);
        mnuHelp->addAction(getMnuItmQuilletHelp());
        mnuHelp->addAction(getMnuItmAboutQuillet());
    }
    return mnuHelp;
}

QAction *Quillet::getMnuRdoAsio()
{
    if (!mnuRdoAsio) {
        mnuRdoAsio = new QAction(QStringLiteral("ASIO"), this);
        mnuRdoAsio->setCheckable(true);
        connect(mnuRdoAsio, &QAction::triggered, this, [this] { options->setDriverType(InterfaceDriverType::ASIO); });
    }
    return mnuRdoAsio;
}

QAction *Quillet::getMnuRdoDirectSound()
{
    if (!mnuRdoDirectSound) {
        mnuRdoDirectSound = new QAction(QStringLiteral("Direct Sound"), this);
        mnuRdoDirectSound->setCheckable(true);
        connect(mnuRdoDirectSound, &QAction::triggered, this,
                [this] { options->setDriverType(InterfaceDriverType::DIRECT_SOUND); });
    }
    return mnuRdoDirectSound;
}

QAction *Quillet::getMnuItmSetDrcDirectory()
{
    if (!mnuItmSetDrcDirectory) {
        mnuItmSetDrcDirectory = new QAction(QStringLiteral("Set DRC Application Directory"), this);
        connect(mnuItmSetDrcDirectory, &QAction::triggered, this, &Quillet::chooseDrcDirectory);
    }
    return mnuItmSetDrcDirectory;
}

QAction *Quillet::getMnuItmQuilletHelp()
{
    if (!mnuItmQuilletHelp) {
        mnuItmQuilletHelp = new QAction(QStringLiteral("Quillet Help"), this);
        mnuItmQuilletHelp->setShortcut(QKeySequence(Qt::Key_F1));
        // The menu bar is not open when F1 is pressed: the shortcut belongs
        // to the window, whichever tab or control has the focus.
        mnuItmQuilletHelp->setShortcutContext(Qt::WindowShortcut);
        addAction(mnuItmQuilletHelp);
        // Each choice opens a window of its own, which frees itself on close.
        connect(mnuItmQuilletHelp, &QAction::triggered, this, [this] {
            auto *help = new HelpWindow(QStringLiteral("Quillet Help"),
                                        HelpWindow::pageLocation(QStringLiteral("HelpFrameset.html")));
            // Help for what is on show: the section of the current tab.
            static const char *const sections[] = {"recordSweep", "targetDesigner", "standardFilters", "customFilters",
                                                   "results"};
            const int tab = getTabbedPaneMain()->currentIndex();
            if (tab >= 0 && tab < int(std::size(sections)))
                help->showSection(QString::fromLatin1(sections[tab]));
        });
    }
    return mnuItmQuilletHelp;
}

QAction *Quillet::getMnuItmAboutQuillet()
{
    if (!mnuItmAboutQuillet) {
        mnuItmAboutQuillet = new QAction(QStringLiteral("About Quillet"), this);
        connect(mnuItmAboutQuillet, &QAction::triggered, this, [] {
            new HelpWindow(QStringLiteral("About Quillet"),
                           HelpWindow::pageLocation(QStringLiteral("AboutQuillet.html")));
        });
    }
    return mnuItmAboutQuillet;
}

void Quillet::chooseDrcDirectory()
{
    // A fresh chooser every time, at the current tool folder while it is
    // there, so a small change of it is a small step.
    delete fcDrcDirectory;
    const QString current = ToolFolder::fileSystemPath(options->getRoomCorrectionRootPath().value_or(QString()));
    fcDrcDirectory = new QFileDialog(getJContentPane(), QString(),
                                     !current.isEmpty() && QFileInfo(current).isDir()
                                         ? current
                                         : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    fcDrcDirectory->setFileMode(QFileDialog::Directory);
    fcDrcDirectory->setOption(QFileDialog::ShowDirsOnly, true);
    fcDrcDirectory->setAcceptMode(QFileDialog::AcceptOpen);
    fcDrcDirectory->setModal(true);
    if (fcDrcDirectory->exec() == QDialog::Accepted && !fcDrcDirectory->selectedFiles().isEmpty()) {
        options->setRoomCorrectionRoot(fcDrcDirectory->selectedFiles().constFirst());
        // The new folder may hold recordings the old one lacked, or lack them.
        recheckFilterTabs();
        showToolFolderProblem(openToolFolder());
    }
}

void Quillet::showToolFolderProblem(const QStringList &notices)
{
    const QString problem =
        ToolFolderCheck::problem(options->getRoomCorrectionRootPath().value_or(QString()), options->getDriverType());
    if (problem.isEmpty()) {
        if (!notices.isEmpty())
            rsp->setStatus(notices.join(QStringLiteral("; ")));
        return;
    }
    // On every tab, since the next step may be taken on any of them.
    for (QLabel *status :
         {rsp->getLblStatus(), tdp->getLblStatus(), sfp->getLblStatus(), cfp->getLblStatus(), rp->getLblStatus()}) {
        TabPlumbing::showStatus(status, problem);
        status->setVisible(true);
    }
    if (!notices.isEmpty())
        rsp->setStatus(problem + QStringLiteral("; ") + notices.join(QStringLiteral("; ")));
}

void Quillet::recheckFilterTabs()
{
    sfp->recheckToolFolder();
    cfp->recheckToolFolder();
    rp->recheckToolFolder();
}

void Quillet::closeEvent(QCloseEvent *event)
{
    // Runs in flight start no further tool; the program's exit stops the one running.
    sfp->stopRun();
    cfp->stopRun();
    saveWindowGeometry();
    options->saveOptions();
    sessionLock.reset();
    event->accept();
    // Closing the main window ends the program, help windows included. quit()
    // ends only a running main loop: exit() called outside one would leave
    // every later event loop of the process, a dialog's included, ending at
    // once.
    QCoreApplication::quit();
}
