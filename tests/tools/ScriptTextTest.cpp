#include "tools/ScriptText.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char *path;
    std::optional<QString> script;
    std::optional<QString> interpreter;
    std::optional<QString> direct;
};

} // namespace

TEST(ScriptText, quotesWhatCanBeMadeSafeAndRefusesTheRest)
{
    const std::nullopt_t none = std::nullopt;
    const TextCase cases[] = {
        {R"(C:\Tools)", R"("C:\Tools")", R"(C:\Tools)", R"("C:\Tools")"},
        {R"(D:\R&D tools)", R"("D:\R&D tools")", R"(D:\R&D tools)", R"("D:\R&D tools")"},
        // A "%" is doubled by the script writer and taken as it is by a direct
        // start, but the interpreter's own command line cannot escape it.
        {R"(C:\100% sure)", R"("C:\100% sure")", none, R"("C:\100% sure")"},
        // Backslashes before the closing quote would escape it for the C runtime.
        {R"(E:\)", R"("E:\\")", R"(E:\)", R"("E:\\")"},
        {"/home/me/a \"b\"", none, none, none},
        {"C:\\two\nlines", none, none, none},
        {"C:\\two\rlines", none, none, none},
    };
    for (const TextCase &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(ScriptText::quotedForScript(path), c.script) << c.path;
        EXPECT_EQ(ScriptText::safeForInterpreterLine(path), c.interpreter) << c.path;
        EXPECT_EQ(ScriptText::quotedForDirectLine(path), c.direct) << c.path;
    }
}

TEST(ScriptText, changeFolderLineCrossesDrivesAndEndsTheScriptWhenTheFolderIsMissing)
{
    EXPECT_EQ(ScriptText::changeFolderLine(R"(D:\R&D 100%\drc-3.2.0\sample)"),
              QString(R"(cd /d "D:\R&D 100%\drc-3.2.0\sample" & if errorlevel 1 exit /b 1)"));
    EXPECT_EQ(ScriptText::changeFolderLine(R"(E:\)"), QString(R"(cd /d "E:\\" & if errorlevel 1 exit /b 1)"));
    EXPECT_EQ(ScriptText::changeFolderLine("C:\\two\nlines"), std::nullopt);
}
