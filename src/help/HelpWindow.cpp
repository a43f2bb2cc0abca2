#include "HelpWindow.h"

#include "HtmlViewer.h"
#include "tools/Diagnostics.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

HelpWindow::HelpWindow(const QString &title, const QUrl &page)
{
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/music_green.png")));
    helpURL = page;

    editorpane = new HtmlViewer;
    if (!editorpane->setPage(helpURL))
        Diagnostics::report(QStringLiteral("HelpWindow: cannot load ") + helpURL.toString());
    connect(editorpane, &HtmlViewer::linkActivated, this, &HelpWindow::hyperlinkUpdate);

    // Each frame of the viewer is a scrolling view of its own.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(editorpane, 1);
    addButtons();

    // Nothing else owns the window: closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Escape closes a reading window as in other programs' help and dialogs;
    // a window shortcut, so it works whichever frame or button has the focus.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { actionPerformed(QStringLiteral("Close")); });
    calculateLocation();
    show();
}

QUrl HelpWindow::pageLocation(const QString &pageName)
{
    return QUrl(QStringLiteral("qrc:/help/") + pageName);
}

QPoint HelpWindow::centredLocation(const QSize &screen)
{
    return {(screen.width() - WIDTH) / 2, (screen.height() - HEIGHT) / 2};
}

void HelpWindow::addButtons()
{
    btnClose = new QPushButton(QStringLiteral("Close"));
    connect(btnClose, &QPushButton::clicked, this, [this] { actionPerformed(btnClose->text()); });
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnClose);
    row->addStretch(1);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void HelpWindow::calculateLocation()
{
    resize(WIDTH, HEIGHT);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(centredLocation(screen->geometry().size()));
}

void HelpWindow::showSection(const QString &anchor)
{
    QUrl section = pageLocation(QStringLiteral("QuilletHelp.html"));
    section.setFragment(anchor);
    // As the table of contents' own link to the section would.
    editorpane->followFrameLink({section, QStringLiteral("helpFrame"), QStringLiteral("tocFrame")});
}

void HelpWindow::actionPerformed(const QString &command)
{
    if (command == QLatin1String("Close"))
        close();
}

void HelpWindow::hyperlinkUpdate(const HtmlLinkEvent &event)
{
    const bool followed = event.insideFrameset() ? editorpane->followFrameLink(event) : editorpane->setPage(event.url);
    if (!followed)
        Diagnostics::report(QStringLiteral("HelpWindow: cannot follow the link to ") + event.url.toString());
}
