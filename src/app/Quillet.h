#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <mutex>

class CustomizedFilterPanel;
class Options;
class QAction;
class QActionGroup;
class QFileDialog;
class QMenu;
class QMenuBar;
class QTabWidget;
class RecordSweepPanel;
class ResultsPanel;
class StandardFiltersPanel;
class TargetDesignerPanel;
class ToolFolderLock;

// The main window. It owns the one settings object for the life of the
// process and hands it to every tab.
class Quillet : public QMainWindow {
    Q_OBJECT

public:
    // Where the window's size and place are kept, beside the settings file.
    static inline const QString windowGeometryFileName = QStringLiteral("QuilletWindow.ini");

    Quillet();
    ~Quillet() override;

    Options &getOptions() const { return *options; }

    QWidget *getJContentPane();
    QTabWidget *getTabbedPaneMain();
    QMenuBar *getMnuDrcWrapper();
    QMenu *getMnuOptions();
    QMenu *getMnuHelp();
    QAction *getMnuRdoAsio();
    QAction *getMnuRdoDirectSound();
    QAction *getMnuItmSetDrcDirectory();
    QAction *getMnuItmQuilletHelp();
    QAction *getMnuItmAboutQuillet();
    QFileDialog *getFcDrcDirectory() const { return fcDrcDirectory; }

    RecordSweepPanel *getRecordSweepPanel() const { return rsp; }
    TargetDesignerPanel *getTargetDesignerPanel() const { return tdp; }
    StandardFiltersPanel *getStandardFiltersPanel() const { return sfp; }
    CustomizedFilterPanel *getCustomizedFilterPanel() const { return cfp; }
    ResultsPanel *getResultsPanel() const { return rp; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void initialize();
    void initializeOptions();
    void chooseDrcDirectory();
    // Both filter tabs look again for the selected rate's recordings, and the Results tab for its files.
    void recheckFilterTabs();
    // Says on the status lines what a chosen folder lacks to be a tool
    // folder, and on the Record Sweep tab's what opening it found.
    void showToolFolderProblem(const QStringList &notices);
    void restoreWindowGeometry();
    void saveWindowGeometry() const;
    // Claims the tool folder for this window's session and mends what a
    // recording cut short left; what the user should know, for a status line.
    QStringList openToolFolder();
    // Any thread: the line goes to the window's status bar.
    void queueDiagnostic(const QString &line);
    void showDiagnostics();

    QWidget *jContentPane = nullptr;
    QTabWidget *tabbedPaneMain = nullptr;
    RecordSweepPanel *rsp = nullptr;
    StandardFiltersPanel *sfp = nullptr;
    CustomizedFilterPanel *cfp = nullptr;
    TargetDesignerPanel *tdp = nullptr;
    ResultsPanel *rp = nullptr;
    std::unique_ptr<Options> options;
    QMenuBar *mnuDrcWrapper = nullptr;
    QMenu *mnuOptions = nullptr;
    QMenu *mnuHelp = nullptr;
    QActionGroup *rdoGrpInterfaceDriver = nullptr;
    QAction *mnuRdoAsio = nullptr;
    QAction *mnuRdoDirectSound = nullptr;
    QAction *mnuItmSetDrcDirectory = nullptr;
    QAction *mnuItmQuilletHelp = nullptr;
    QAction *mnuItmAboutQuillet = nullptr;
    QFileDialog *fcDrcDirectory = nullptr;
    std::unique_ptr<ToolFolderLock> sessionLock;
    std::mutex diagnosticsMutex;
    QStringList pendingDiagnostics;
};
