/*
 * Checks helpers for tabs: the reason a tab cannot run, the placing of controls in a grid, and the
 * list of sampling rates. The first test lays out real folders, files and links in a scoped
 * working directory and asks for the reason at several folders and rates. The second looks at an
 * in-memory grid and combo box after the helpers have filled them.
 */
#include "screens/TabPlumbing.h"
#include "ScopedWorkingDirectory.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(TabPlumbing, MissingRecordingsSaysWhyATabCannotRun)
{
    ScopedWorkingDirectory cwd;
    const QString sample = cwd.filePath("tools/drc-3.2.0/sample/");
    QDir().mkpath(sample);
    for (const char *name : {"LeftSpeakerImpulseResponse44100.pcm", "RightSpeakerImpulseResponse44100.pcm",
                             "LeftSpeakerImpulseResponse48000.pcm"}) {
        // The files stay empty, so their presence alone has to count. 44100 gets both speakers,
        // 48000 only the left one and 96000 neither.
        QFile file(sample + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder named like the right recording is no recording.
    QDir().mkpath(sample + "RightSpeakerImpulseResponse48000.pcm");
    const QString tools = cwd.filePath("tools");
    for (const char *root : {"loop", "dangling", "plain"})
        QDir().mkpath(cwd.filePath(root) + "/drc-3.2.0");
    // QFile::link() takes the target first and the link's name second, so this link points at
    // itself. The next one points at "gone", which is never created.
    ASSERT_TRUE(QFile::link(cwd.filePath("loop/drc-3.2.0/sample"), cwd.filePath("loop/drc-3.2.0/sample")));
    ASSERT_TRUE(QFile::link(cwd.filePath("gone"), cwd.filePath("dangling/drc-3.2.0/sample")));
    QFile plain(cwd.filePath("plain/drc-3.2.0/sample"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // Here the tool folder itself is the circular link, so the reason has to name that folder and
    // not the sample folder below it.
    ASSERT_TRUE(QFile::link(cwd.filePath("circle"), cwd.filePath("circle")));
    const QString noRecordings = ": record both speakers on the Record Sweep tab first";
    struct Case {
        // No value means that no tool folder is set; for `reason`, no value means that the tab can
        // run.
        std::optional<QString> folder;
        QString rate;
        std::optional<QString> reason;
    };
    // "elsewhere" does not exist at all, and that counts as missing recordings, unlike a folder
    // that is there but broken.
    const Case cases[] = {
        {tools, "44100", std::nullopt},
        {tools, "48000", "No recordings at 48000" + noRecordings},
        {tools, "96000", "No recordings at 96000" + noRecordings},
        {cwd.filePath("elsewhere"), "44100", "No recordings at 44100" + noRecordings},
        {std::nullopt, "44100", "No tool folder: choose one with Options > Set DRC Application Directory"},
        // A broken folder is named, not taken for missing recordings.
        {cwd.filePath("loop"), "44100",
         "The folder " + cwd.filePath("loop/drc-3.2.0/sample") + " cannot be read: its links lead in a circle"},
        {cwd.filePath("dangling"), "44100",
         "The folder " + cwd.filePath("dangling/drc-3.2.0/sample") +
             " cannot be read: it is a link that leads nowhere"},
        {cwd.filePath("plain"), "44100",
         "The folder " + cwd.filePath("plain/drc-3.2.0/sample") + " cannot be read: it is not a folder"},
        {cwd.filePath("circle"), "44100",
         "The folder " + cwd.filePath("circle") + " cannot be read: its links lead in a circle"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TabPlumbing::missingRecordings(c.folder, c.rate), c.reason)
            << c.folder.value_or("<none>").toStdString() << " " << c.rate.toStdString();
}

TEST(TabPlumbing, PlaceAndTheRateList)
{
    QWidget tab;
    auto *grid = new QGridLayout(&tab);
    auto *plain = new QLabel("plain");
    auto *held = new QLabel("held");
    TabPlumbing::place(grid, plain, {.row = 2, .column = 1, .rowSpan = 2, .columnSpan = 3, .anchor = Qt::AlignTop});
    // Column and spans are left to their defaults; the lookup at row 4, column 0 below relies on
    // that.
    TabPlumbing::place(grid, held, {.row = 4, .margins = QMargins(1, 2, 3, 4), .anchor = Qt::AlignRight});

    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(plain), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(std::tuple(row, column, rowSpan, columnSpan), std::tuple(2, 1, 2, 3));
    EXPECT_EQ(grid->itemAt(grid->indexOf(plain))->alignment(), Qt::AlignTop);
    // A cell with margins is a layout of its own around its control.
    auto *cell = qobject_cast<QVBoxLayout *>(grid->itemAtPosition(4, 0)->layout());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->contentsMargins(), QMargins(1, 2, 3, 4));
    // The anchor applies to the control inside its cell, where the margins surround it.
    EXPECT_EQ(cell->itemAt(cell->indexOf(held))->alignment(), Qt::AlignRight);
    // The label was made without a parent; being placed, even inside a nested layout, must hand it
    // to the tab, which then deletes it.
    EXPECT_EQ(held->parentWidget(), &tab);

    QComboBox rates;
    // An entry from before must be gone afterwards: the list is replaced, not added to.
    rates.addItem("stale");
    TabPlumbing::initializeSamplingRates(&rates);
    QStringList texts;
    for (int i = 0; i < rates.count(); ++i)
        texts << rates.itemText(i);
    EXPECT_EQ(texts, (QStringList{"44100", "48000", "88200", "96000"}));
}
