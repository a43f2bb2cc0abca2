// DRC's console output: the centre it names is put on the right channel's
// command line, so nothing but a sample number may ever come out of it.
#include "ScratchFolder.h"
#include "engine/ImpulseCenter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScratchFolder::enter();
    ScratchFolder::write(QStringLiteral("drcOutput.txt"), data, size);
    const std::optional<QString> center = ImpulseCenter::parseResultsFile(QStringLiteral("drcOutput.txt"));
    if (center)
        ScratchFolder::check(*center == ImpulseCenter::notFound || ImpulseCenter::isSampleNumber(*center),
                             "a centre is a plain sample number or says it was not found");
    return 0;
}
