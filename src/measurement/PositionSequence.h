#pragma once

#include <QString>

// The order of one recording over several microphone positions: both
// speakers at position 1, then at each further one after the user has moved
// the microphone. A position whose pair was not kept is offered again rather
// than skipped, so a run that reaches its end has every position of this run
// and the combination never mixes in a stale or a refused one.
class PositionSequence {
public:
    // `count` 1 is the single recording of the pair the filter runs take.
    explicit PositionSequence(int count);

    int count() const { return total; }
    bool isSeveral() const { return total > 1; }
    // The position being recorded or about to be, from 1.
    int current() const { return position; }
    // What SweepScript::Choice::position takes for the current position: 0
    // with a single one, whose files keep their usual names.
    int filePosition() const { return isSeveral() ? position : 0; }

    enum class Next { moveMicrophone, recordAgain, combine, done };
    // After the current position's run: whether both speakers were kept
    // decides what comes next; the position moves on only when they were.
    Next recorded(bool bothKept);
    // Whether the run has recorded every position.
    bool isComplete() const { return complete; }

    // What the recording dialog asks before the current position is recorded.
    QString prompt() const;
    // "Position 2 of 3: " before a position's outcome; empty for a single one.
    QString outcomePrefix() const;
    // The positions this run has kept, for a line after it ended early:
    // "positions 1 to 3 are kept", "position 1 is kept", or "no position is kept".
    QString keptText() const;
    int keptCount() const { return kept; }

private:
    int total;
    int position = 1;
    int kept = 0;
    bool complete = false;
};
