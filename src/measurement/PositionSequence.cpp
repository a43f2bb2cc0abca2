/*
 * Steps through the microphone positions: recorded takes each run's outcome, advances the state
 * and names the next step, while the texts are built from that same state.
 */
#include "PositionSequence.h"

#include <algorithm>

// A count below 1 is treated as 1.
PositionSequence::PositionSequence(int count) : total(std::max(1, count)) {}

// With three positions, keeping the first gives moveMicrophone, a refused second gives recordAgain
// with the position unchanged, and keeping the third gives combine. Later calls return done.
PositionSequence::Next PositionSequence::recorded(bool bothKept)
{
    if (complete)
        return Next::done;
    if (!bothKept)
        return isSeveral() ? Next::recordAgain : Next::done;
    kept = position;
    if (position == total) {
        complete = true;
        return isSeveral() ? Next::combine : Next::done;
    }
    ++position;
    return Next::moveMicrophone;
}

QString PositionSequence::prompt() const
{
    return QStringLiteral("Move the microphone to position %1 of %2, then press Continue").arg(position).arg(total);
}

QString PositionSequence::outcomePrefix() const
{
    if (!isSeveral())
        return QString();
    return QStringLiteral("Position %1 of %2: ").arg(position).arg(total);
}

QString PositionSequence::keptText() const
{
    if (kept == 0)
        return QStringLiteral("no position is kept");
    if (kept == 1)
        return QStringLiteral("position 1 is kept");
    if (kept == 2)
        return QStringLiteral("positions 1 and 2 are kept");
    return QStringLiteral("positions 1 to %1 are kept").arg(kept);
}
