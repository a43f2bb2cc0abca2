// The recorder's console output after a sweep, failure lines included.
#include "ScratchFolder.h"
#include "measurement/SweepResults.h"

// Stores the input as the recorder's output, parses it, and checks the text and order of whichever
// channel results were found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScratchFolder::enter();
    ScratchFolder::write(QStringLiteral("recordSweepOutput.txt"), data, size);
    const SweepResults results = SweepResults::parseFile(QStringLiteral("recordSweepOutput.txt"));
    // Must hold for input without a single result line too, as the file was written just before.
    ScratchFolder::check(results.fileFound(), "a results file that is there is found");
    if (results.left())
        ScratchFolder::check(results.left()->text.startsWith(QStringLiteral("Left channel ")), "left text");
    if (results.right()) {
        ScratchFolder::check(results.right()->text.startsWith(QStringLiteral("Right channel ")), "right text");
        ScratchFolder::check(results.left().has_value(), "the right channel is reached only after the left");
    }
    return 0;
}
