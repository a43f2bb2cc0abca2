/*
 * Drives real help windows through clicks, keys and menu actions and checks what their frames show
 * afterwards. Some tests use the help pages built into the program, others a small site written to
 * disk, where each link has a known target. Windows delete themselves through posted events, so a
 * test closes a window, calls flushDeletes and only then looks at what is left. The cleanup object
 * stands first in the tests that open windows, so it is destroyed last, also when an assertion
 * ends the test early.
 */
#include "help/HelpWindow.h"
#include "HelpSections.h"
#include "ScopedWorkingDirectory.h"
#include "app/Quillet.h"
#include "help/HtmlFrame.h"
#include "help/HtmlViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The order of the result is not fixed, because Qt does not promise one for its top-level widgets.
QList<HelpWindow *> openHelpWindows()
{
    QList<HelpWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Windows that are closed but not yet deleted are still listed by Qt; the visibility check
        // leaves them out.
        if (auto *window = qobject_cast<HelpWindow *>(widget); window && window->isVisible())
            windows << window;
    }
    return windows;
}

void flushDeletes()
{
    // No event loop runs between the steps of a test, so deletions asked for with deleteLater
    // would stay queued; this delivers them at once, for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Help windows free themselves on close; a test closes what it opened.
struct ClosesHelpWindows {
    ~ClosesHelpWindows()
    {
        // The loop walks a list made beforehand, so closing a window does not disturb the
        // iteration.
        for (HelpWindow *window : openHelpWindows())
            window->close();
        flushDeletes();
    }
};

// The caller does not own the window: it deletes itself on close, so a test that closes it should
// hold it in a QPointer.
HelpWindow *openQuilletHelp()
{
    auto *window =
        new HelpWindow(QStringLiteral("Quillet Help"), HelpWindow::pageLocation(QStringLiteral("HelpFrameset.html")));
    // Nothing here calls show, so this also checks that the constructor shows the window. It is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return window;
}

// Clicks the link whose text is `text` the way a user would.
void clickLink(HtmlFrame *frame, const QString &text)
{
    // The search finds the first occurrence in the document, so the text has to be unique or come
    // first as the link. A failed assertion leaves only this helper, and the calling test goes on.
    const QTextCursor found = frame->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    frame->ensureCursorVisible();
    QTextCursor inside(frame->document());
    // One character into the link, because a position at its very start lies on the border with
    // whatever precedes it.
    inside.setPosition(found.selectionStart() + 1);
    const QRect rect = frame->cursorRect(inside);
    // cursorRect gives viewport coordinates, so the click goes to the viewport. Two pixels right
    // of the cursor line lands on the link's second character.
    QTest::mouseClick(frame->viewport(), Qt::LeftButton, {}, QPoint(rect.right() + 2, rect.center().y()));
}

// Where the heading of a section lies in the frame's document.
int sectionTop(HtmlFrame *frame, const QString &heading)
{
    for (QTextBlock block = frame->document()->begin(); block.isValid(); block = block.next()) {
        // The whole block has to match, so a sentence that merely mentions the heading is passed
        // over.
        if (block.text() == heading)
            return int(frame->document()->documentLayout()->blockBoundingRect(block).top());
    }
    // Records the failure without leaving the test; callers then compare against -1, which is no
    // valid top.
    ADD_FAILURE() << "no heading " << heading.toStdString();
    return -1;
}

// A small site of plain pages and one frameset, written to a temporary folder.
class FixtureSite {
public:
    FixtureSite()
    {
        // The menu and main frames are named here, and the links below refer to those names
        // through their target.
        write("frames.html", "<html><head><title>Frames</title></head><frameset cols=\"30%,*\">"
                             "<frame src=\"menu.html\" name=\"menu\"><frame src=\"a.html\" name=\"main\"></frameset>"
                             "</html>");
        // One link for each way a target can be resolved: a named frame, no target, _top, and a
        // page that is deliberately never written.
        write("menu.html", "<p><a href=\"b.html\" target=\"main\">Into main</a></p>"
                           "<p><a href=\"c.html\">Into itself</a></p>"
                           "<p><a href=\"d.html\" target=\"_top\">Over all</a></p>"
                           "<p><a href=\"missing.html\" target=\"main\">Nowhere</a></p>");
        write("a.html", "<p>Page A</p>");
        write("b.html", "<p>Page B</p>");
        write("c.html", "<p>Page C</p>");
        // Names the frame main although this page has no frames when it is opened alone.
        write("d.html", "<p>Page D</p><p><a href=\"a.html\" target=\"main\">Back to A</a></p>");
    }
    QUrl url(const char *name) const { return QUrl::fromLocalFile(cwd.filePath(QString::fromLatin1(name))); }

private:
    void write(const char *name, const char *html)
    {
        // The file closes when it goes out of scope, so the page is complete on disk before a
        // window reads it.
        QFile file(cwd.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
    }
    // A member, so the folder exists before the constructor body writes into it and lasts as long
    // as the site does.
    ScopedWorkingDirectory cwd;
};

} // namespace

TEST(HelpWindow, EachHelpMenuChoiceOpensAWindowOfItsOwn)
{
    ClosesHelpWindows cleanup;
    ScopedWorkingDirectory cwd;
    // Keeps what the main window prints while it is built out of the test's output; the text is
    // thrown away.
    testing::internal::CaptureStdout();
    Quillet main;
    testing::internal::GetCapturedStdout();

    main.getMnuItmQuilletHelp()->trigger();
    // A second choice has to open another window instead of raising the first.
    main.getMnuItmQuilletHelp()->trigger();
    QList<HelpWindow *> windows = openHelpWindows();
    ASSERT_EQ(windows.size(), 2);
    for (HelpWindow *window : windows) {
        EXPECT_EQ(window->windowTitle(), "Quillet Help");
        EXPECT_EQ(window->getHelpURL(), QUrl("qrc:/help/HelpFrameset.html"));
        EXPECT_TRUE(window->getEditorpane()->isFrameset());
        EXPECT_EQ(window->size(), QSize(HelpWindow::WIDTH, HelpWindow::HEIGHT));
        EXPECT_FALSE(window->windowIcon().isNull());
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        // Without a parent the window is not tied to the lifetime of the main window.
        EXPECT_EQ(window->parent(), nullptr);
    }
    // Windows are not cascaded: the second opens exactly over the first.
    EXPECT_EQ(windows[0]->pos(), windows[1]->pos());

    main.getMnuItmAboutQuillet()->trigger();
    windows = openHelpWindows();
    ASSERT_EQ(windows.size(), 3);
    // Looked up by title, since the list order says nothing about which window was opened last.
    const auto about =
        std::find_if(windows.begin(), windows.end(), [](HelpWindow *w) { return w->windowTitle() == "About Quillet"; });
    ASSERT_NE(about, windows.end());
    EXPECT_EQ((*about)->getHelpURL(), QUrl("qrc:/help/AboutQuillet.html"));
    EXPECT_FALSE((*about)->getEditorpane()->isFrameset());
    EXPECT_TRUE((*about)->getEditorpane()->frames().constFirst()->toPlainText().contains("Quillet"));
}

TEST(HelpWindow, LeftFrameListsEveryContentsEntryBesideTheHelpText)
{
    ClosesHelpWindows cleanup;
    HelpWindow *window = openQuilletHelp();
    HtmlViewer *viewer = window->getEditorpane();
    ASSERT_EQ(viewer->frames().size(), 2);
    HtmlFrame *left = viewer->frames()[0];
    HtmlFrame *right = viewer->frames()[1];
    EXPECT_EQ(right, viewer->frame("helpFrame"));
    EXPECT_EQ(right->source(), QUrl("qrc:/help/QuilletHelp.html"));

    QStringList lines;
    // Trimming drops the indent of the sub entries, so they compare equal to the plain text in the
    // table.
    for (const QString &line : left->toPlainText().split(u'\n'))
        lines << line.trimmed();
    // Has to hold before the loop, which uses one index for both the table and the links.
    ASSERT_EQ(left->links().size(), qsizetype(helpSections.size()));
    for (std::size_t i = 0; i < helpSections.size(); ++i) {
        SCOPED_TRACE(helpSections[i].anchor);
        EXPECT_TRUE(lines.contains(QLatin1String(helpSections[i].entry)));
        // Compared by index, so the order is checked too: the first link must end in #overview,
        // the second in #requirements.
        EXPECT_EQ(left->links()[qsizetype(i)].url,
                  QUrl(QStringLiteral("qrc:/help/QuilletHelp.html#") + QLatin1String(helpSections[i].anchor)));
        EXPECT_EQ(left->links()[qsizetype(i)].target, "helpFrame");
    }
    // The right frame shows the pictures, not empty boxes.
    EXPECT_FALSE(
        right->document()->resource(QTextDocument::ImageResource, QUrl("HelpImages/QuilletWindow.png")).isNull());

    // A quarter of the width for the contents, the rest for the text.
    const double share = double(left->width()) / double(left->width() + right->width());
    // The margin of two points either way leaves room for widths rounded to whole pixels.
    EXPECT_NEAR(share, 0.25, 0.02);
    EXPECT_EQ(left->geometry().top(), right->geometry().top());
    EXPECT_LT(left->geometry().right(), right->geometry().left());
}

TEST(HelpWindow, ContentsEntryScrollsTheHelpFrameAndLeavesTheContentsAsTheyWere)
{
    ClosesHelpWindows cleanup;
    HelpWindow *window = openQuilletHelp();
    HtmlViewer *viewer = window->getEditorpane();
    HtmlFrame *left = viewer->frames()[0];
    HtmlFrame *right = viewer->frame("helpFrame");
    // Taken before the click, to prove later that the contents were neither reloaded nor scrolled.
    const QString contents = left->toHtml();
    const int contentsScroll = left->verticalScrollBar()->value();
    // The text has to start at its top, otherwise a later scroll position would not prove that the
    // click moved it.
    ASSERT_EQ(right->verticalScrollBar()->value(), 0);

    clickLink(left, QStringLiteral("Target Designer Tab"));

    EXPECT_EQ(right->source(), QUrl("qrc:/help/QuilletHelp.html#targetDesigner"));
    const int top = sectionTop(right, QStringLiteral("Target Designer Tab"));
    ASSERT_GT(top, 0);
    // A heading close to the end cannot reach the top of the view, because the scroll bar stops at
    // its maximum; hence the smaller of the two. Four pixels are allowed for margins.
    EXPECT_NEAR(right->verticalScrollBar()->value(), std::min(top, right->verticalScrollBar()->maximum()), 4);
    // The pointers are compared, so frames rebuilt with the same content would fail.
    EXPECT_EQ(viewer->frames(), (QList<HtmlFrame *>{left, right}));
    EXPECT_EQ(left->source(), QUrl("qrc:/help/QuilletToc.html"));
    EXPECT_EQ(left->toHtml(), contents);
    EXPECT_EQ(left->verticalScrollBar()->value(), contentsScroll);
    EXPECT_EQ(viewer->page(), QUrl("qrc:/help/HelpFrameset.html"));

    // Back up to the first section from a later one.
    clickLink(left, QStringLiteral("Program Overview"));
    EXPECT_NEAR(right->verticalScrollBar()->value(), sectionTop(right, QStringLiteral("Program Overview")), 4);
}

TEST(HelpWindow, LinksLoadIntoTheFrameTheyNameOrReplaceThePage)
{
    ClosesHelpWindows cleanup;
    FixtureSite site;
    // The rows give the state after one click on a freshly opened frameset, which starts with
    // menu.html and a.html. "Into main" therefore changes only main, and "Nowhere" changes neither
    // frame.
    const struct {
        const char *link;
        const char *mainShows; // empty: the whole page is replaced
        const char *menuShows;
        // Whether the click has to report missing.html on stderr.
        bool traced;
    } cases[] = {
        {"Into main", "b.html", "menu.html", false},
        {"Into itself", "a.html", "c.html", false},
        {"Over all", "", "", false},
        {"Nowhere", "a.html", "menu.html", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        // A new window for each row, since the click of the row before has changed the frames.
        auto *window = new HelpWindow(QStringLiteral("Site"), site.url("frames.html"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        HtmlViewer *viewer = window->getEditorpane();
        ASSERT_TRUE(viewer->isFrameset());
        // Capturing starts only now, so that the output checked comes from the click and not from
        // opening the page.
        testing::internal::CaptureStderr();
        clickLink(viewer->frame("menu"), QString::fromLatin1(c.link));
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(trace.find("missing.html") != std::string::npos, c.traced) << trace;
        // Tests the first character: an empty string means that the frameset itself is gone and
        // has no frame left to ask.
        if (*c.mainShows) {
            EXPECT_EQ(viewer->frame("main")->source(), site.url(c.mainShows));
            EXPECT_EQ(viewer->frame("menu")->source(), site.url(c.menuShows));
        } else {
            EXPECT_FALSE(viewer->isFrameset());
            EXPECT_EQ(viewer->page(), site.url("d.html"));
            EXPECT_TRUE(viewer->frames().constFirst()->toPlainText().contains("Page D"));
        }
        window->close();
        flushDeletes();
    }

    // On a page without frames every link replaces the whole page, whatever
    // target it names.
    auto *window = new HelpWindow(QStringLiteral("Site"), site.url("d.html"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    clickLink(window->getEditorpane()->frames().constFirst(), QStringLiteral("Back to A"));
    // Carries out deletions still pending from the replaced page before the frames are counted.
    flushDeletes();
    EXPECT_EQ(window->getEditorpane()->page(), site.url("a.html"));
    ASSERT_EQ(window->getEditorpane()->frames().size(), 1);
    EXPECT_TRUE(window->getEditorpane()->frames().constFirst()->toPlainText().contains("Page A"));
}

TEST(HelpWindow, AFrameGoingBackInItsHistoryKeepsItsLinkTargets)
{
    ClosesHelpWindows cleanup;
    FixtureSite site;
    auto *window = new HelpWindow(QStringLiteral("Site"), site.url("frames.html"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    HtmlViewer *viewer = window->getEditorpane();
    // This link has no target, so c.html replaces the menu in its own frame and gives it a history
    // to go back in.
    clickLink(viewer->frame("menu"), QStringLiteral("Into itself"));
    ASSERT_EQ(viewer->frame("menu")->source(), site.url("c.html"));

    viewer->frame("menu")->backward();
    ASSERT_EQ(viewer->frame("menu")->source(), site.url("menu.html"));
    // Going back loads menu.html without a click on a link. If the targets were lost on that way,
    // b.html would open in the menu frame instead of main.
    clickLink(viewer->frame("menu"), QStringLiteral("Into main"));
    EXPECT_EQ(viewer->frame("main")->source(), site.url("b.html"));
    EXPECT_EQ(viewer->frame("menu")->source(), site.url("menu.html"));
}

TEST(HelpWindow, CloseClosesOnlyItsOwnWindow)
{
    ClosesHelpWindows cleanup;
    // A QPointer turns null when its window is deleted, which is how the checks below tell closed
    // from hidden.
    QPointer<HelpWindow> first = openQuilletHelp();
    QPointer<HelpWindow> second = openQuilletHelp();
    QPointer<HelpWindow> third = openQuilletHelp();
    EXPECT_EQ(first->getBtnClose()->text(), "Close");

    // A command other than the button's must leave the window open; the flush makes sure that a
    // wrongly queued deletion would show.
    first->actionPerformed(QStringLiteral("Open"));
    flushDeletes();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());

    QTest::mouseClick(first->getBtnClose(), Qt::LeftButton);
    flushDeletes();
    EXPECT_FALSE(first);
    ASSERT_TRUE(second && third);
    EXPECT_TRUE(second->isVisible());

    // The title bar's close button does the same.
    third->close();
    flushDeletes();
    EXPECT_FALSE(third);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
}

TEST(HelpWindow, APageThatCannotBeLoadedLeavesAnEmptyViewer)
{
    ClosesHelpWindows cleanup;
    testing::internal::CaptureStderr();
    // The page is loaded inside the constructor, so capturing has to begin before it.
    auto *window = new HelpWindow(QStringLiteral("Lost"), HelpWindow::pageLocation(QStringLiteral("NoSuchPage.html")));
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("NoSuchPage.html"), std::string::npos) << trace;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "Lost");
    EXPECT_EQ(window->size(), QSize(HelpWindow::WIDTH, HelpWindow::HEIGHT));
    ASSERT_TRUE(window->getBtnClose());
    EXPECT_TRUE(window->getBtnClose()->isVisible());
    // The viewer keeps one blank frame in place of the page, and the window with its Close button
    // stays usable.
    ASSERT_EQ(window->getEditorpane()->frames().size(), 1);
    EXPECT_TRUE(window->getEditorpane()->frames().constFirst()->toPlainText().isEmpty());
    EXPECT_TRUE(window->getEditorpane()->frames().constFirst()->isVisible());
}

TEST(HelpWindow, IsCentredOnTheScreenEvenWhenTheScreenIsSmaller)
{
    // The offset is half the difference to a window of 750 by 500: (1920 - 750) / 2 = 585 and
    // (1080 - 500) / 2 = 290. A smaller screen gives negative offsets, which round towards zero:
    // (701 - 750) / 2 is -24, not -25.
    const struct {
        QSize screen;
        QPoint location;
    } cases[] = {
        {{1920, 1080}, {585, 290}}, {{751, 501}, {0, 0}},     {{750, 500}, {0, 0}},
        {{700, 400}, {-25, -50}},   {{701, 401}, {-24, -49}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HelpWindow::centredLocation(c.screen), c.location) << c.screen.width() << "x" << c.screen.height();
}

TEST(HelpWindow, EscapeClosesHelpAndAboutWhereverTheFocusIs)
{
    ClosesHelpWindows cleanup;
    // One page with frames and one without, since the focus sits in a differently nested widget in
    // each.
    for (const char *page : {"HelpFrameset.html", "AboutQuillet.html"}) {
        QPointer<HelpWindow> window =
            new HelpWindow(QStringLiteral("Escape"), HelpWindow::pageLocation(QString::fromLatin1(page)));
        QPointer<HelpWindow> other = openQuilletHelp();
        // The other window was opened later and may hold the activation, so it is taken back
        // before the key is sent.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Focus inside a frame of the page, not on the window itself.
        const QList<HtmlFrame *> frames = window->findChildren<HtmlFrame *>();
        ASSERT_FALSE(frames.isEmpty()) << page;
        HtmlFrame *frame = frames.constFirst();
        frame->setFocus();
        // Sent to the frame, so the key has to take effect from a child widget and close that
        // child's window only.
        QTest::keyClick(frame, Qt::Key_Escape);
        flushDeletes();
        EXPECT_FALSE(window) << page;
        ASSERT_TRUE(other) << page;
        EXPECT_TRUE(other->isVisible());
        other->close();
        flushDeletes();
    }
}
