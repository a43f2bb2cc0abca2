// The recorder's record command line, one argument per input line.
#include "ScratchFolder.h"
#include "app/RecordArguments.h"

#include <string>
#include <vector>

// Splits the input at line feeds into arguments, parses them, and checks that a refusal has a
// reason and that accepted values lie in their ranges.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One empty string to begin with keeps back() valid from the first byte. Empty input therefore
    // still gives one argument, and "a" with a line feed gives "a" and an empty one.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    std::string error;
    const std::optional<RecordArguments> parsed = RecordArguments::parse(args, error);
    if (!parsed) {
        ScratchFolder::check(!error.empty(), "a refusal says why");
        return 0;
    }
    const RecordArguments &a = *parsed;
    ScratchFolder::check(!a.outFile.empty(), "an output file is named");
    ScratchFolder::check(a.rate >= RecordArguments::minRate && a.rate <= RecordArguments::maxRate, "rate in range");
    // A NaN fails here too, since its comparisons are false.
    ScratchFolder::check(a.startHz >= 1.0 && a.startHz < a.endHz && a.endHz <= a.rate / 2.0, "sweep range");
    ScratchFolder::check(a.seconds >= RecordArguments::minSeconds && a.seconds <= RecordArguments::maxSeconds,
                         "sweep length in range");
    ScratchFolder::check(a.outputChannel >= 0 && a.outputDevice >= 0 && a.inputChannel >= 0 && a.inputDevice >= 0,
                         "channels and devices are not negative");
    return 0;
}
