/*
 * Feeds DRC output texts to DrcProcessor::parseResultsFileForImpulseCenter and checks what comes
 * back, for a table of file contents and for a file that does not exist. The parser tells three
 * results apart: a sample number, ImpulseCenter::notFound, and no value at all. It takes a file
 * name, so each case first writes its text under a relative name inside its own
 * ScopedWorkingDirectory.
 */
#include "engine/ImpulseCenter.h"
#include "ScopedWorkingDirectory.h"
#include "engine/DrcProcessor.h"
#include "tools/Diagnostics.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

TEST(ImpulseCenter, ParseRules)
{
    struct Case {
        const char *name;
        const char *text;
        // notFound counts as a value here. std::nullopt is expected where a sample line lacks its
        // full stop, even if a good line follows.
        std::optional<QString> center;
    };
    const Case cases[] = {
        {"one line", "DRC\nImpulse center found at sample 1234.\nDone\n", QStringLiteral("1234")},
        {"last line wins", "Impulse center found at sample 1234.\nImpulse center found at sample 99.\n",
         QStringLiteral("99")},
        {"text after the stop", "Impulse center found at sample 77. More text.\n", QStringLiteral("77")},
        {"CR LF line ends", "Impulse center found at sample 2000.\r\nend\r\n", QStringLiteral("2000")},
        {"no line", "Impulse center not found\nImpulse center found at sample\n", ImpulseCenter::notFound},
        {"empty file", "", ImpulseCenter::notFound},
        {"not a number", "Impulse center found at sample abc.\n", ImpulseCenter::notFound},
        {"a command in place of the number", "Impulse center found at sample 1 & calc.\n", ImpulseCenter::notFound},
        {"blank inside", "Impulse center found at sample 12 34.\n", ImpulseCenter::notFound},
        {"nothing before the stop", "Impulse center found at sample .\n", ImpulseCenter::notFound},
        {"last line not a number", "Impulse center found at sample 42.\nImpulse center found at sample -1.\n",
         ImpulseCenter::notFound},
        {"prefix not at the start", "  Impulse center found at sample 5.\n", ImpulseCenter::notFound},
        {"letter case of the prefix", "impulse center found at sample 5.\n", ImpulseCenter::notFound},
        {"no full stop", "Impulse center found at sample 1234\n", std::nullopt},
        {"no full stop before a good line", "Impulse center found at sample 1\nImpulse center found at sample 2.\n",
         std::nullopt},
    };
    for (const Case &c : cases) {
        ScopedWorkingDirectory cwd;
        QFile file(QStringLiteral("drcOutputLeft44100soft.txt"));
        // Without QIODevice::Text the "\r\n" of the CR LF case reaches the file unchanged on every
        // platform.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        testing::internal::CaptureStderr();
        EXPECT_EQ(DrcProcessor::parseResultsFileForImpulseCenter(QStringLiteral("drcOutputLeft44100soft.txt")),
                  c.center)
            << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        // Stderr must be silent exactly when there is a value: notFound prints nothing,
        // std::nullopt comes with a message.
        EXPECT_EQ(err.empty(), c.center.has_value()) << c.name << ": " << err;
    }
}

TEST(ImpulseCenter, MissingOutputSaysSoOnTheDiagnosticsChannel)
{
    ScopedWorkingDirectory cwd;
    QStringList reported;
    Diagnostics::setSink([&](const QString &line) { reported << line; });
    EXPECT_EQ(DrcProcessor::parseResultsFileForImpulseCenter(QStringLiteral("drcOutputLeft96000erb.txt")),
              ImpulseCenter::notFound);
    // The sink refers to the local `reported`, so it has to go before the test returns. The check
    // above is an EXPECT, which does not leave early.
    Diagnostics::setSink({});
    EXPECT_EQ(reported, QStringList{QStringLiteral("drcOutputLeft96000erb.txt not found")});
}
