/*
 * Fixes how a raw Windows command line is split into arguments, with separate rules for the
 * program name and the words after it, and where the program name ends.
 */
#include "tools/WindowsCommandLine.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *line;
    QStringList arguments;
};

} // namespace

TEST(WindowsCommandLine, splitsAsTheCRuntimeDoes)
{
    // After the program name, backslashes count in pairs only before a quote: in a\\\"b the first
    // two give one backslash and the third makes the quote literal. In a\\"b c" the pair gives one
    // backslash and the quote opens a quoted part.
    const SplitCase cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}},
        // The program name knows no escapes: a backslash before a quote stays.
        {R"("C:\a\"b c)", {R"(C:\a\b)", "c"}},
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p a\b\\c)", {"p", R"(a\b\\c)"}},
        {R"(p a\"b)", {"p", R"(a"b)"}},
        {R"(p a\\"b c")", {"p", R"(a\b c)"}},
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p "a""b" c)", {"p", R"(a"b)", "c"}},
        {R"(p "C:\dir\\")", {"p", R"(C:\dir\)"}},
        {R"(p "" x)", {"p", "", "x"}},
        {R"(p "unclosed arg)", {"p", "unclosed arg"}},
        {R"(drc.exe --PSPointsFile="C:\R&D 100%\x.txt" soft44100.drc)",
         {"drc.exe", R"(--PSPointsFile=C:\R&D 100%\x.txt)", "soft44100.drc"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(WindowsCommandLine::split(QString::fromUtf8(c.line)), c.arguments) << c.line;
}

TEST(WindowsCommandLine, programNameEndLeavesTheArgumentTextUntouched)
{
    const QString line = QStringLiteral(R"("C:\R&D tools\sox.exe" -M "a b.pcm")");
    EXPECT_EQ(line.mid(WindowsCommandLine::programNameEnd(line)), QStringLiteral(R"( -M "a b.pcm")"));
    // The index counts from the start of the untrimmed line: two spaces plus three letters.
    EXPECT_EQ(WindowsCommandLine::programNameEnd(QStringLiteral("  sox")), 5);
}
