/*
 * Feeds small HTML framesets to FramesetPage::parse and compares the layout it returns with a
 * table. Each case gives the markup, the direction of the split and the expected frames, with
 * sources resolved against one fixed page location. Pages whose only frameset is plain text or
 * inside a comment must yield no result, and a title must come back with its entities decoded.
 */
#include "help/FramesetPage.h"

#include <gtest/gtest.h>

namespace {

// A frame has either a share in `stretch` or a fixed size in `pixels`; the other is 0.
struct Case {
    const char *name;
    const char *html;
    bool columns;
    std::vector<std::tuple<const char *, const char *, int, int>> frames; // name, source, stretch, pixels
};

} // namespace

TEST(FramesetPage, ReadsTheFramesTheirPagesAndTheirShares)
{
    const QUrl location(QStringLiteral("qrc:/pages/index.html"));
    // Shares come out as percentages. A star beside 30% gets the remaining 70, and 1* beside 3*
    // gives 25 and 75. A fixed 100 stays out of the shares, so the star beside it gets the full
    // 100.
    const Case cases[] = {
        {"percentages",
         "<frameset cols=\"25%,75%\"><frame src=\"toc.html\" name=\"left\"><frame src=\"sub/main.html\" "
         "name=\"right\"></frameset>",
         true,
         {{"left", "qrc:/pages/toc.html", 25, 0}, {"right", "qrc:/pages/sub/main.html", 75, 0}}},
        {"a star takes what is left",
         "<FRAMESET COLS='30%, *'><FRAME SRC=a.html><FRAME SRC=b.html></FRAMESET>",
         true,
         {{"", "qrc:/pages/a.html", 30, 0}, {"", "qrc:/pages/b.html", 70, 0}}},
        {"weighted stars",
         "<frameset cols=\"1*,3*\"><frame src=\"a.html\"><frame src=\"b.html\"></frameset>",
         true,
         {{"", "qrc:/pages/a.html", 25, 0}, {"", "qrc:/pages/b.html", 75, 0}}},
        {"rows with a fixed height",
         "<frameset rows=\"100,*\"><frame src=\"top.html\" name=\"top\"/><frame name=\"rest\"></frameset>",
         false,
         {{"top", "qrc:/pages/top.html", 0, 100}, {"rest", "", 100, 0}}},
        {"frames in comments do not count",
         "<frameset cols=\"50%,50%\"><!-- <frame src=\"old.html\"> --><frame src=\"a.html\"><frame "
         "src=\"b.html\"></frameset>",
         true,
         {{"", "qrc:/pages/a.html", 50, 0}, {"", "qrc:/pages/b.html", 50, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = FramesetPage::parse(QString::fromUtf8(c.html), location);
        // The result is dereferenced below, so a failed parse has to end the test here.
        ASSERT_TRUE(page);
        EXPECT_EQ(page->isColumns(), c.columns);
        // The loop indexes both lists by the same `i`, which needs equal lengths.
        ASSERT_EQ(page->frames().size(), qsizetype(c.frames.size()));
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const auto &[name, source, stretch, pixels] = c.frames[i];
            const FramesetPage::Frame &frame = page->frames()[qsizetype(i)];
            EXPECT_EQ(frame.name, QString::fromUtf8(name));
            // A frame without a src expects an empty URL, not the page's own location.
            EXPECT_EQ(frame.source, QUrl(QString::fromUtf8(source)));
            EXPECT_EQ(frame.stretch, stretch);
            EXPECT_EQ(frame.pixels, pixels);
        }
    }
}

TEST(FramesetPage, APageWithoutFramesetIsNone)
{
    const QUrl location(QStringLiteral("qrc:/pages/index.html"));
    EXPECT_FALSE(FramesetPage::parse(QStringLiteral("<html><body><p>frameset</p></body></html>"), location));
    EXPECT_FALSE(FramesetPage::parse(QStringLiteral("<!-- <frameset cols=\"1*\"> --><body></body>"), location));
    const auto titled = FramesetPage::parse(
        QStringLiteral("<title>Tom &amp; Jerry</title><frameset cols=\"*\"><frame src=\"a.html\"></frameset>"),
        location);
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title(), "Tom & Jerry");
}
