#pragma once

#include "HtmlLinkEvent.h"

#include <QUrl>
#include <QWidget>

class HtmlViewer;
class QPushButton;

// A small top-level window showing one of the program's help pages, read
// only, with working links and a "Close" button. Every window stands on its
// own: it shows itself when made and deletes itself when closed.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 750;
    static constexpr int HEIGHT = 500;

    HelpWindow(const QString &title, const QUrl &page);

    // The location of one of the packaged help pages, for example
    // pageLocation("HelpFrameset.html").
    static QUrl pageLocation(const QString &pageName);
    // Where a WIDTH by HEIGHT window sits centred on a screen of that size;
    // off the screen's left or top edge when the screen is the smaller.
    static QPoint centredLocation(const QSize &screen);

    HtmlViewer *getEditorpane() const { return editorpane; }
    const QUrl &getHelpURL() const { return helpURL; }
    QPushButton *getBtnClose() const { return btnClose; }

    // Shows the section `anchor` of the help page in the frameset's help frame.
    void showSection(const QString &anchor);

    void actionPerformed(const QString &command);
    void hyperlinkUpdate(const HtmlLinkEvent &event);

private:
    void addButtons();
    void calculateLocation();

    HtmlViewer *editorpane = nullptr;
    QUrl helpURL;
    QPushButton *btnClose = nullptr;
};
