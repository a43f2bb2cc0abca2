/*
 * Runs PositionCombination::write() as a ToolJob's work and emits its fault through finished(),
 * empty on success; both lambdas share ownership of the string that carries it.
 */
#include "PositionCombineJob.h"

#include "PositionCombination.h"

#include <memory>

PositionCombineJob::PositionCombineJob(QObject *parent) : ToolJob(parent) {}

bool PositionCombineJob::start(const QString &root, const QString &rate, const QList<int> &positions)
{
    auto problem = std::make_shared<QString>();
    return launch(
        [problem, root, rate, positions](const RunningTools::Group &) {
            *problem = PositionCombination::write(root, rate, positions).value_or(QString());
        },
        [this, problem] { emit finished(*problem); });
}
