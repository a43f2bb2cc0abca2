/*
 * Steps a run of microphone positions through kept and refused recordings and checks what it asks
 * for next. Each outcome goes in through recorded, whose return value names the next step; the
 * position, prompt and texts are then read from the same object, so the order of calls matters.
 */
#include "measurement/PositionSequence.h"

#include "QtPrinting.h"
#include <gtest/gtest.h>

using Next = PositionSequence::Next;

TEST(PositionSequence, MovesOnOnlyAfterAKeptPositionAndCombinesAfterTheLast)
{
    const struct {
        const char *what;
        int count;
        // The outcomes in the order they are reported, one for each entry of next.
        std::vector<bool> kept;
        std::vector<Next> next;
        // The prompt before the position the run stands at after them.
        const char *prompt;
        const char *keptText;
        bool complete;
    } cases[] = {
        {"one position is the single recording", 1, {true}, {Next::done}, nullptr, "position 1 is kept", true},
        {"one refused position ends as today", 1, {false}, {Next::done}, nullptr, "no position is kept", false},
        {"three kept",
         3,
         {true, true, true},
         {Next::moveMicrophone, Next::moveMicrophone, Next::combine},
         nullptr,
         "positions 1 to 3 are kept",
         true},
        {"a refused position is offered again",
         3,
         {true, false, true},
         {Next::moveMicrophone, Next::recordAgain, Next::moveMicrophone},
         "Move the microphone to position 3 of 3, then press Continue",
         "positions 1 and 2 are kept",
         false},
        {"stopped after the first",
         9,
         {true},
         {Next::moveMicrophone},
         "Move the microphone to position 2 of 9, then press Continue",
         "position 1 is kept",
         false},
    };
    for (const auto &c : cases) {
        PositionSequence run(c.count);
        // Position 0 stands for the single recording, whose files carry no position number.
        EXPECT_EQ(run.filePosition(), c.count > 1 ? 1 : 0) << c.what;
        // With three positions and the outcomes kept, refused, kept, position 2 is recorded twice
        // and the run then stands at 3.
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(run.recorded(c.kept[i]), c.next[i]) << c.what << ", run " << i + 1;
        if (c.prompt) {
            EXPECT_EQ(run.prompt(), QString::fromUtf8(c.prompt)) << c.what;
        }
        EXPECT_EQ(run.keptText(), QString::fromUtf8(c.keptText)) << c.what;
        EXPECT_EQ(run.isComplete(), c.complete) << c.what;
        // A finished run takes no further outcome.
        if (c.complete) {
            EXPECT_EQ(run.recorded(true), Next::done) << c.what;
        }
    }
}

TEST(PositionSequence, NamesThePositionFilesOnlyWhenThereAreSeveral)
{
    PositionSequence single(1);
    EXPECT_EQ(single.filePosition(), 0);
    EXPECT_EQ(single.outcomePrefix(), QString());
    PositionSequence several(2);
    EXPECT_EQ(several.outcomePrefix(), "Position 1 of 2: ");
    // Only a kept recording advances the position, here from 1 to 2.
    several.recorded(true);
    EXPECT_EQ(several.filePosition(), 2);
    EXPECT_EQ(several.outcomePrefix(), "Position 2 of 2: ");
    // A count the settings could not hold still records once.
    EXPECT_EQ(PositionSequence(0).count(), 1);
}
