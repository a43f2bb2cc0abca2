/*
 * Checks the help pages packed into the program's resources against each other and against the
 * table helpSections. Pages are read through PageSource and rendered by QTextDocument, from which
 * readPage gathers links, pictures and anchors; frames come from FramesetPage instead. The tests
 * then follow each target to its file and anchor, hold the contents page and the help text to the
 * order of the table, and check the frameset and the About page.
 */
#include "HelpSections.h"
#include "help/FramesetPage.h"
#include "help/HelpWindow.h"
#include "help/HtmlTag.h"
#include "help/PageSource.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace {

// EXPECT_TRUE rather than ASSERT_TRUE, which cannot be used in a function that returns a value. A
// failed read is recorded and the caller carries on with whatever `text` holds.
QString pageText(const QUrl &location)
{
    QString text;
    EXPECT_TRUE(PageSource::read(location, text)) << location.toString().toStdString();
    return text;
}

// What Qt's own HTML reader makes of a page: its links, pictures and anchors.
struct PageContent {
    QStringList links;
    QStringList pictures;
    QSet<QString> anchors;
    QStringList anchorOrder;
};

// Walks the rendered text fragment by fragment. Qt starts a new fragment wherever the character
// format changes, so one link or anchor may be met several times.
PageContent readPage(const QUrl &location)
{
    QTextDocument document;
    document.setHtml(pageText(location));
    PageContent content;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                content.pictures << format.toImageFormat().name();
            // A link with a bold word inside spans several fragments with the same href. Comparing
            // with the last one stored counts it once, while a return to the same target after
            // another link counts again.
            if (format.isAnchor() && !format.anchorHref().isEmpty() &&
                (content.links.isEmpty() || content.links.constLast() != format.anchorHref()))
                content.links << format.anchorHref();
            // The set answers whether a name exists but has no order, so the first sighting of
            // each name also goes into the list.
            for (const QString &name : format.anchorNames()) {
                if (!content.anchors.contains(name))
                    content.anchorOrder << name;
                content.anchors.insert(name);
            }
        }
    }
    return content;
}

QList<QUrl> packagedPages()
{
    QList<QUrl> pages;
    QDirIterator it(QStringLiteral(":/help"), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    // The iterator yields paths like ":/help/x.html"; putting "qrc" in front makes the URL
    // "qrc:/help/x.html".
    while (it.hasNext())
        pages << QUrl(QStringLiteral("qrc") + it.next());
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace

TEST(HelpPages, EveryLinkFrameAndPictureOfThePackagedPagesResolves)
{
    const QList<QUrl> pages = packagedPages();
    // With no pages found the loop below would check nothing, so the count is fixed first.
    ASSERT_EQ(pages.size(), 4);
    int checkedLinks = 0;
    int checkedPictures = 0;
    for (const QUrl &page : pages) {
        SCOPED_TRACE(page.toString().toStdString());
        const PageContent content = readPage(page);
        QStringList targets = content.links;
        // The rendered document does not offer frame sources as links, so they are added from the
        // frameset.
        if (const auto frameset = FramesetPage::parse(pageText(page), page)) {
            for (const auto &frame : frameset->frames())
                targets << frame.source.toString();
        }
        for (const QString &href : targets) {
            SCOPED_TRACE(href.toStdString());
            // Relative targets are resolved against the page that names them; a bare "#name" leads
            // back to the same page.
            const QUrl target = page.resolved(QUrl(href));
            ASSERT_EQ(target.scheme(), "qrc") << "every link stays inside the packaged pages";
            ASSERT_TRUE(QFile::exists(PageSource::fileName(target)));
            // The file existing is not enough: the fragment must be an anchor in the target
            // document, which is read without the fragment.
            if (target.hasFragment()) {
                EXPECT_TRUE(readPage(PageSource::document(target)).anchors.contains(target.fragment()));
            }
            ++checkedLinks;
        }
        for (const QString &source : content.pictures) {
            SCOPED_TRACE(source.toStdString());
            // The image is null both when the file is missing and when it cannot be decoded.
            EXPECT_FALSE(QImage(PageSource::fileName(page.resolved(QUrl(source)))).isNull());
            ++checkedPictures;
        }
    }
    // The contents alone link to all 23 sections; the help shows the tabs.
    EXPECT_GE(checkedLinks, 25);
    EXPECT_GE(checkedPictures, 5);
}

TEST(HelpPages, ContentsAndHelpTextFollowTheSectionsInOrder)
{
    const QUrl toc = HelpWindow::pageLocation(QStringLiteral("QuilletToc.html"));
    const QString tocText = pageText(toc);
    const auto links = HtmlTag::find(tocText, QStringLiteral("a"));
    // Link i is compared with section i below, so the counts must match before indexing.
    ASSERT_EQ(links.size(), qsizetype(helpSections.size()));

    QTextDocument rendered;
    rendered.setHtml(tocText);
    QStringList lines;
    for (const QString &line : rendered.toPlainText().split(u'\n'))
        lines << line.trimmed();
    QStringList anchors;
    for (std::size_t i = 0; i < helpSections.size(); ++i) {
        const HelpSection &section = helpSections[i];
        SCOPED_TRACE(section.anchor);
        EXPECT_EQ(links[qsizetype(i)].value(QStringLiteral("href")),
                  QStringLiteral("QuilletHelp.html#") + QLatin1String(section.anchor));
        // This is the name of the frameset's second frame, so a click on an entry opens the
        // section beside the contents.
        EXPECT_EQ(links[qsizetype(i)].value(QStringLiteral("target")), "helpFrame");
        EXPECT_TRUE(lines.contains(QLatin1String(section.entry)));
        const auto flags = QTextDocument::FindCaseSensitively;
        const QTextBlock block = rendered.find(QLatin1String(section.entry), 0, flags).block();
        const QTextBlock first = rendered.find(QLatin1String(helpSections[0].entry), 0, flags).block();
        // Indentation is judged against the first entry, not a fixed margin: a subsection must sit
        // further in than it, and a main section must not.
        EXPECT_EQ(block.blockFormat().leftMargin() > first.blockFormat().leftMargin(), section.sub);
        anchors << QLatin1String(section.anchor);
    }

    QStringList sectionsInHelp;
    // Anchors that are no section are left out. Comparing the remaining list as a whole catches
    // both a missing section and one out of order.
    for (const QString &name : readPage(HelpWindow::pageLocation(QStringLiteral("QuilletHelp.html"))).anchorOrder) {
        if (anchors.contains(name))
            sectionsInHelp << name;
    }
    EXPECT_EQ(sectionsInHelp, anchors);
}

TEST(HelpPages, FramesetPutsTheContentsBesideTheHelpText)
{
    const QUrl location = HelpWindow::pageLocation(QStringLiteral("HelpFrameset.html"));
    const auto frameset = FramesetPage::parse(pageText(location), location);
    ASSERT_TRUE(frameset);
    EXPECT_EQ(frameset->title(), "Quillet Help");
    EXPECT_TRUE(frameset->isColumns());
    ASSERT_EQ(frameset->frames().size(), 2);
    EXPECT_EQ(frameset->frames()[0].source, HelpWindow::pageLocation(QStringLiteral("QuilletToc.html")));
    EXPECT_EQ(frameset->frames()[0].stretch, 25);
    EXPECT_EQ(frameset->frames()[1].name, "helpFrame");
    EXPECT_EQ(frameset->frames()[1].source, HelpWindow::pageLocation(QStringLiteral("QuilletHelp.html")));
    EXPECT_EQ(frameset->frames()[1].stretch, 75);
}

TEST(HelpPages, AboutPageNamesTheProgramCentred)
{
    QTextDocument about;
    about.setHtml(pageText(HelpWindow::pageLocation(QStringLiteral("AboutQuillet.html"))));
    const QTextBlock name = about.find(QStringLiteral("Quillet")).block();
    ASSERT_TRUE(name.isValid());
    // The whole block must equal the name, so it stands on a line of its own.
    EXPECT_EQ(name.text(), "Quillet");
    EXPECT_TRUE(name.blockFormat().alignment() & Qt::AlignHCenter);
}

// The About box is where a user learns which release runs and under which
// terms it may be passed on; the version comes from the build, not the page.
TEST(HelpPages, AboutPageShowsTheBuildsVersionAndTheLicence)
{
    QTextDocument about;
    about.setHtml(pageText(HelpWindow::pageLocation(QStringLiteral("AboutQuillet.html"))));
    const QString text = about.toPlainText();
    // The line break after the version keeps a longer one from matching: "1.2" is not found in
    // "1.2.3".
    EXPECT_TRUE(text.contains(QStringLiteral("Version " QUILLET_VERSION "\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("GPL-3.0-or-later"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QLatin1Char('@'))) << "a placeholder was left unfilled: " << qPrintable(text);
}
