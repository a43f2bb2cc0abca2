#pragma once

#include <QMainWindow>
#include <memory>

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
    // Says on the status lines what a chosen folder lacks to be a tool folder.
    void showToolFolderProblem();
    void restoreWindowGeometry();
    void saveWindowGeometry() const;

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
};
